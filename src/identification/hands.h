#pragma once

#include "base/detached.h"
#include "engine/sight.h"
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

// The one acting queue: jobs of every behavior are acted one at a time, in the order they came.
// The acting itself (finding the object again, posting the events, putting the mouse back) is
// given to it; the queue only keeps order, limits what waits and stops. Main thread only.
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

    // Jobs of one behavior that may wait at once; the one being acted does not count.
    static constexpr int waitingKept = 3;

    // With the application model it acts for; held, not owned.
    explicit Hands(AppModel* model);
    // Jobs still waiting are dropped unreported: whoever waits on them is going too.
    ~Hands();
    Hands(const Hands&) = delete;
    Hands& operator=(const Hands&) = delete;

    AppModel* model() const { return model_; }

    // Where the acting comes from; until it is set, jobs wait in the queue.
    void setActing(Acting acting);

    // Queues the job and starts the queue when it is idle; false, with nothing queued, when three
    // jobs of that behavior already wait.
    bool enqueue(Job job);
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
    void startIfIdle();
    static Detached work(Hands* hands, std::shared_ptr<bool> alive);

    AppModel* model_ = nullptr;
    Acting acting_;
    QList<Job> queue_;
    bool running_ = false;
    quint64 generation_ = 0;
    std::optional<QUuid> actingFor_;
    // Cleared when the queue goes, so that a job ending afterwards touches nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovanel
