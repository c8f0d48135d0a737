#pragma once

#include "base/cancel.h"
#include "base/detached.h"
#include "engine/sight.h"
#include "platform/windows.h"
#include "rules/step.h"
#include "text/said.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace tovanel {

class AppModel;
class Capture;
class Clock;
class FrontWindow;
class Input;
struct Behavior;

// The one place where Tovanel acts in other programs. Jobs of every behavior wait in one queue and
// are acted one at a time, in the order they came. Before every step it checks that acting may go
// on (the job was not stopped, the behavior is still there with Act on, its window is still the one
// in use, the user's hands are off when the job waits for them), before every click, scroll, key
// and run of typed keys that no other program holds the keyboard or pointer, the screen saver is
// off and the user holds no modifier or mouse button down, before every key that its window has
// the keyboard focus, before every click and scroll that no other window covers the point, and it
// finds a moved object again in a fresh picture. The checks before an input and the input are one
// step (Input::guarded), every wait comes before them. Afterwards it gives the pointer and the front
// window back. Main thread only.
class Hands {
public:
    // How a job ended.
    struct Outcome {
        enum class Kind {
            // The steps were acted, all of them unless `stopped` says why not.
            done,
            // Nothing was acted, for `reason`.
            notDone,
            // The behavior's window was not in use; `reason` when there is more to say.
            waitForWindow,
            // The object was no longer where it was found; `performed` what was acted before.
            gone,
            // The user's keyboard and mouse were not still.
            waitForHands,
        };

        Kind kind = Kind::done;
        // The steps acted, in order, for `done` and `gone`.
        QList<Said> performed;
        // Why a `done` job stopped before its last step.
        std::optional<Said> stopped;
        // Why, for `notDone` and `waitForWindow`.
        std::optional<Said> reason;

        static Outcome done(QList<Said> performed, std::optional<Said> stopped = std::nullopt);
        static Outcome notDone(Said reason);
        static Outcome waitForWindow(std::optional<Said> reason = std::nullopt);
        static Outcome gone(QList<Said> performed);
        static Outcome waitForHands();

        bool operator==(const Outcome&) const = default;
    };

    // One thing to act for a behavior.
    struct Job {
        QUuid behavior;
        // The object the steps act on; none for steps that need none.
        std::optional<Found> found;
        // The objects that named click targets stand for.
        QHash<QString, Found> targets;
        QList<Step> steps;
        bool waitsForHands = false;
        // A command of the user's rather than a rule's.
        bool command = false;
        // The snapshot the object was found in.
        std::optional<QImage> picture;
        // Called once, on the main thread, with how the job ended.
        std::function<void(const Outcome&)> done;
    };

    // Acts one job to its end. The job should stop at its next check once the queue's generation
    // is no longer the one it was started with.
    using Acting = std::function<QCoro::Task<Outcome>(Job job, quint64 generation)>;

    // Where a behavior acts: its window and its area on screen, global coordinates.
    struct Target {
        WindowInfo window;
        QRectF rect;

        bool operator==(const Target&) const = default;
    };

    // What acting works through; each held, not owned, and living longer than the queue.
    struct Desktop {
        const Windows* windows = nullptr;
        FrontWindow* front = nullptr;
        Input* input = nullptr;
        // Where fresh pictures of an area come from; without it objects are acted on where found.
        const Capture* capture = nullptr;
    };

    // Jobs of one behavior that may wait at once; the one being acted does not count.
    static constexpr int waitingKept = 3;
    // Hands still this long let a job that waits for them bring its window forward.
    static constexpr double stillEnoughSeconds = 1.5;
    // Hands used this recently, while acting in a window the job brought forward, end the job.
    static constexpr double touchedSeconds = 0.2;
    // Between two steps.
    static constexpr qint64 pauseMs = 30;
    // A wait step looks at the checks at least this often.
    static constexpr qint64 waitSliceMs = 50;
    // The width pictures are compared at when an object is looked for again.
    static constexpr int matchWidth = 640;

    // With the application model it acts for (held, not owned) and the clock it waits on.
    Hands(AppModel* model, Clock& clock);
    // Jobs still waiting are dropped unreported: whoever waits on them is going too.
    ~Hands();
    Hands(const Hands&) = delete;
    Hands& operator=(const Hands&) = delete;

    AppModel* model() const { return model_; }

    // The window system to act through. Until it is set, a job ends at once as not done.
    void setDesktop(Desktop desktop) { desktop_ = desktop; }
    const Desktop& desktop() const { return desktop_; }
    // Replaces the acting itself, for tests of what comes of an outcome; an empty one gives it back.
    void setActing(Acting acting);

    // The behavior's window and its area on screen now; none when the area's own window (by its
    // number, or by its title) is not on screen, or no window lies under the middle of a screen
    // area. Another window of the same program is never its window.
    static std::optional<Target> target(const Behavior& behavior, const Windows& windows);

    // Queues the job and starts the queue when it is idle; false, with nothing queued, when three
    // jobs of that behavior already wait.
    bool enqueue(Job job);
    // Queues the job and waits until it ends; none at once when the queue refused it. The job's
    // own `done` is replaced. A queue that goes first leaves the waiter suspended for good.
    QCoro::Task<std::optional<Outcome>> act(Job job);
    // Takes that behavior's waiting jobs (every waiting job for none) off the queue, telling each
    // it was stopped before it began, and has the job being acted stop when it is one of them.
    void stop(const std::optional<QUuid>& behavior);

    quint64 generation() const { return generation_; }
    bool running() const { return running_; }
    // The behavior whose job is being acted.
    const std::optional<QUuid>& actingFor() const { return actingFor_; }
    // Jobs of the behavior waiting to be acted.
    int waiting(const QUuid& behavior) const;

private:
    struct Performance;

    void startIfIdle();
    static Detached work(Hands* hands, std::shared_ptr<bool> alive);
    QCoro::Task<Outcome> perform(Job job);
    // How the job ends when acting may not go on before the next step; none when it may.
    std::optional<Outcome> check(const Job& job, Performance& performance) const;
    // How the job ends when input may not be posted right now: another program holds the keyboard
    // or the pointer, the screen saver is on, the user holds a modifier or a mouse button down (a
    // job that waits for the hands waits for them), or, for keys, the keyboard focus is not in its
    // window; none when it may.
    std::optional<Outcome> heldBack(const Job& job, const Performance& performance, bool keys) const;
    // The object a step acts on, looked for again in a fresh picture once per job and name.
    QCoro::Task<std::optional<Found>> lookUp(const Job& job, Performance& performance, QString name);
    // Posts a click or scroll on the object (the middle of the area without one) once the checks
    // hold again and nothing covers the point; how the job ends otherwise.
    std::optional<Outcome> post(const Job& job, Performance& performance, const std::optional<Found>& object,
        const std::function<bool(const QPointF&)>& act);
    // The checks of post() and the click or scroll, inside its one step.
    std::optional<Outcome> checkAndPost(const Job& job, Performance& performance,
        const std::optional<Found>& object, const std::function<bool(const QPointF&)>& act);
    // Gives the pointer and the front window back and makes the outcome.
    Outcome end(const Performance& performance, std::optional<Outcome> ending);

    AppModel* model_ = nullptr;
    Clock& clock_;
    Desktop desktop_;
    Acting acting_;
    // Cancelled when the queue goes, so that no wait outlives it.
    CancelToken going_;
    // The job being acted's, cancelled by a stop that reaches it.
    CancelToken actingCancel_;
    QList<Job> queue_;
    bool running_ = false;
    quint64 generation_ = 0;
    std::optional<QUuid> actingFor_;
    // Cleared when the queue goes, so that a job ending afterwards touches nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovanel
