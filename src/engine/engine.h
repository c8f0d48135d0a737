#pragma once

#include "base/cancel.h"
#include "base/detached.h"
#include "base/observable.h"
#include "base/result.h"
#include "base/sleep.h"
#include "capture/signature.h"
#include "compute/chat_failure.h"
#include "compute/chat_turn.h"
#include "compute/provider.h"
#include "compute/thinking.h"
#include "compute/turn_queue.h"
#include "engine/behavior_state.h"
#include "engine/current_readings.h"
#include "engine/identification_services.h"
#include "engine/log_entries.h"
#include "engine/sight.h"
#include "engine/watch.h"
#include "identification/hands.h"
#include "rules/compile_failure.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace tovanel {

class AppModel;
class Capture;
class Clock;
class Compute;
class IdleClock;
struct Behavior;
struct WindowInfo;

// The watching engine: one watch per watching behavior, and everything the user sees of watching
// (states, problems, notes, act logs, sights, flag values), kept for the run only. Main thread only.
class Engine : public QObject {
    Q_OBJECT

public:
    using Sent = std::function<void(const QUuid& behavior, const QByteArray& png)>;
    // Reads a queued snapshot: the step after the gate. It runs as the watch's `request` and
    // should stop soon after `cancel` is set.
    using Take = std::function<QCoro::Task<void>(
        QUuid behavior, std::shared_ptr<Watch> watch, Waiting snapshot, CancelToken cancel)>;
    using Outcome = CurrentOutcome;
    // Called with a publisher when a reader's wait first finds it busy with a reading.
    using OnReading = std::function<void(const Behavior&)>;
    // The one way a reading or a timed look asks a model; Compute::ask unless replaced.
    using Ask = std::function<QCoro::Task<Result<QString, ChatFailure>>(QString asker, ModelRef ref,
        Thinking thinking, QList<ChatTurn> turns, double timeoutSeconds, Turn turn,
        std::optional<double> temperature, CancelToken cancel)>;
    // What a timed rule's own look found, with the picture it looked at.
    struct TimedLook {
        std::optional<Found> found;
        QImage picture;
    };
    struct LatestPicture {
        QByteArray png;
        QDateTime time;
    };

    // On the system clock.
    Engine(AppModel* model, Compute* compute, QObject* parent = nullptr);
    Engine(AppModel* model, Compute* compute, Clock& clock, QObject* parent = nullptr);
    ~Engine() override;

    // Where snapshots come from; without one no look takes a picture. It must outlive the engine.
    void setCapture(const Capture* capture) { capture_ = capture; }
    // Replaces the engine's own reading of a snapshot the gate passed (take()).
    void setTake(Take take) { take_ = std::move(take); }
    // Replaces Compute::ask for readings and timed looks.
    void setAsk(Ask ask) { ask_ = std::move(ask); }
    // Identification, flags and rule texts; held, not owned, and it must outlive the engine.
    void setIdentification(IdentificationServices* services) { identification_ = services; }
    // How long the user's hands have been still; without one they never count as still.
    void setIdleClock(const IdleClock* idle) { idle_ = idle; }
    // Called after each snapshot of a behavior that was read successfully and kept.
    void setOnSent(Sent action) { onSent_ = std::move(action); }
    const Sent& onSent() const { return onSent_; }
    // The one acting queue.
    Hands& hands() { return hands_; }
    // Also stops the acting of one behavior when its watch ends, besides the acting queue.
    void setStopActing(std::function<void(const QUuid&)> stop) { stopActing_ = std::move(stop); }
    // Whether new watches start their look loop; tests of single steps take the looks by hand.
    void setLooping(bool on) { looping_ = on; }

    // Brings the watches in line with the behaviors that watch. Cheap, never waits; a second call
    // right after the first changes nothing.
    void sync();
    // Makes an identification behavior's rules current, then runs then.
    void ensureRules(const QUuid& behavior, std::function<void()> then);

    // ---- Observed fields, per behavior id ------------------------------------------------------

    const QHash<QUuid, BehaviorState>& states() const { return states_.get(); }
    // The last problem of a behavior's readings, in the user's language.
    const QHash<QUuid, QString>& problems() const { return problems_.get(); }
    // When the picture last changed.
    const QHash<QUuid, QDateTime>& lastChange() const { return lastChange_.get(); }
    // When a model last answered a reading.
    const QHash<QUuid, QDateTime>& lastSent() const { return lastSent_.get(); }
    // Oldest first, the newest 50.
    const QHash<QUuid, QList<LogNote>>& notes() const { return notes_.get(); }
    // Newest first, at most 200.
    const QHash<QUuid, QList<ActEntry>>& actLog() const { return actLog_.get(); }
    const QHash<QUuid, Sight>& sights() const { return sights_.get(); }
    // Behaviors whose rules are being made.
    const QSet<QUuid>& compiling() const { return compiling_.get(); }
    const QHash<QUuid, QHash<QString, FlagReading>>& flagValues() const { return flagValues_.get(); }
    const QHash<QUuid, QDateTime>& flagsAsOf() const { return flagsAsOf_.get(); }
    // Since when a behavior has produced no snapshot: set when it is seen not watching or its
    // snapshot fails, removed by its next successful snapshot.
    const QHash<QUuid, QDateTime>& stoppedSince() const { return stoppedSince_.get(); }

    // ---- Plain fields ----------------------------------------------------------------------------

    const QHash<QUuid, std::shared_ptr<Watch>>& watches() const { return watches_; }
    std::shared_ptr<Watch> watch(const QUuid& behavior) const { return watches_.value(behavior); }
    const QHash<QUuid, LatestPicture>& latestPictures() const { return latestPictures_; }

    // ---- Logs and reading results ----------------------------------------------------------------

    void addNote(const QString& text, const QUuid& behavior);
    // `message` is made twice, in the user's language and in English.
    void log(const std::function<QString()>& message, ActEntry::Kind kind, const QUuid& behavior);
    // A snapshot was read successfully: no back-off, no problem.
    void answered(const QUuid& behavior, Watch& watch);
    // The watch's last reading; its time never moves back.
    void read(Watch& watch, const Signature& signature, qint64 takenMs);
    void setSight(std::optional<Sight> sight, const QUuid& behavior);
    void setFlags(QHash<QString, FlagReading> flags, const QUuid& behavior);
    void setCompiling(const QUuid& behavior, bool on);
    // Sets or, with none, removes a behavior's problem text.
    void setProblem(const QUuid& behavior, const std::optional<QString>& problem);
    // The place of a reading in its server's queue: due at `sinceMs` plus the behavior's
    // maxSeconds, at once while a reader waits; ranked by the part of the picture that changed.
    // It holds the watch weakly, and stands with share 0 once the watch is gone.
    Turn readingTurn(const std::shared_ptr<Watch>& watch, qint64 sinceMs, const Behavior& behavior) const;

    // ---- The steps of a look, as the look loop takes them --------------------------------------

    // Starts the watch on the behavior's area when it has none or the area moved: a fresh gate,
    // nothing queued, no last reading, and the reading in flight cancelled. Whether it did.
    bool followArea(Watch& watch, const Behavior& behavior);
    // Takes a snapshot of the behavior's area, records it and queues it when it is news, then
    // sends what is due. `peeking` when the look was asked for by `peek`.
    void look(const QUuid& id, const std::shared_ptr<Watch>& watch, const Behavior& behavior, bool peeking);
    // Keeps the behavior's remembered window number and title up to date.
    void note(const std::optional<WindowInfo>& window, const QUuid& behavior);
    // Queues a snapshot, keeping the start time of one already queued.
    void ready(Watch& watch, QImage image, Signature signature);
    // Starts reading the queued snapshot when no reading runs, no hold or back-off stops it and
    // its rules are not being made.
    void sendIfDue(const QUuid& id, const std::shared_ptr<Watch>& watch);
    // Whether a look is due although the picture may not have changed; consumes the reason.
    bool dueLook(const Behavior& behavior, Watch& watch);
    // What a refused reading depended on: area, window program, instructions, default model and
    // its server. Memory only; the key enters as a digest, so the text never holds it.
    QString fingerprint(const Behavior& behavior) const;

    // ---- Taking and reading a snapshot ------------------------------------------------------------

    // Reads one queued snapshot: waits for the current readings of the flags the behavior reads,
    // takes the area again when it had to wait, then reads. Runs as the watch's request.
    QCoro::Task<void> take(QUuid id, std::shared_ptr<Watch> watch, Waiting snapshot, CancelToken cancel);
    // Hands an identification snapshot to its pass; asks the behaviors' model to read a translation
    // snapshot and records what came of it.
    QCoro::Task<void> read(QUuid id, std::shared_ptr<Watch> watch, QImage image, Signature signature,
        qint64 sinceMs, QSet<QUuid> late, CancelToken cancel);
    // The problem text of a reading that failed for `failure`, in the user's language.
    static QString problemText(const ChatFailure& failure);
    // Whether a model's answer is worth asking for once more: it declined, or said nothing usable.
    static bool asksAgain(const ChatFailure& failure);
    // Whether a refusal holds the behavior until its configuration changes.
    static bool holds(const ChatFailure& failure);
    // The wait before the next try after `failures` failures in a row: 5 s, doubling up to 60 s.
    static qint64 backOffMs(int failures);

    // ---- Timed rules ---------------------------------------------------------------------------------

    // One tick of a watch's timers: makes them again when the rules changed, and starts a run of
    // each rule that came due and is not already running.
    void tickTimers(const Behavior& behavior, const std::shared_ptr<Watch>& watch);
    // One run of a timed rule, from its conditions to the act-log line of what became of it.
    QCoro::Task<void> runTimed(int index, Rule rule, Compiled compiled, QUuid id,
        std::shared_ptr<Watch> watch, std::shared_ptr<Timed> timed);
    // A timed rule's own look: a snapshot of the area asked for that rule alone. The failure's
    // `why` is the reason the run skips with.
    QCoro::Task<Result<TimedLook, CompileFailure>> lookFor(int index, Compiled compiled, Behavior behavior);
    // How often timers are looked at.
    static constexpr qint64 tickMs = 250;

    // ---- What identification and flags give ----------------------------------------------------------
    // Through the identification services; without them a snapshot of an identification behavior
    // goes unread, no behavior reads or publishes flags, and every flag condition is unknown.

    QCoro::Task<void> identify(QUuid id, std::shared_ptr<Watch> watch, QImage image, Signature signature,
        qint64 sinceMs, QSet<QUuid> late);
    QList<Behavior> publishers(const Behavior& behavior, const Rule* rule) const;
    QStringList flagLines(const Behavior& behavior, const QSet<QUuid>& late) const;
    void publish(const QUuid& behavior, const QList<FlagSpec>& specs,
        const std::optional<QJsonObject>& values, const QDateTime& taken);
    std::optional<bool> requirementsMet(const Rule& rule, const QUuid& reader) const;
    void actedOnFlags(const Rule& rule, const QUuid& reader);

    // ---- Current readings ------------------------------------------------------------------------

    // Waits until each publisher has a reading at least as new as this call, each within its
    // time limit; all at once. Cancelling `cancel` ends every wait at its next check.
    QCoro::Task<Currency> makeCurrent(
        QList<Behavior> publishers, QUuid reader, OnReading onReading, CancelToken cancel);
    // The wait for one publisher's reading taken at or after `sinceMs` (monotonic).
    QCoro::Task<Outcome> current(
        QUuid publisher, QUuid reader, qint64 sinceMs, OnReading onReading, CancelToken cancel);
    // Whether `from` waits, directly or through others, on `to`.
    bool reaches(const QUuid& from, const QUuid& to) const;
    // Seconds allowed for a behavior's reading, and for waiting on it as a publisher.
    double timeLimit(const Behavior& behavior) const;
    // For each reader, the publishers it waits on now.
    const QHash<QUuid, QSet<QUuid>>& waitingOn() const { return waitingOn_; }

    // A behavior's name, or "?" when there is none.
    QString name(const QUuid& behavior) const;
    // Writes a line to the debug trace while debug logging is on.
    static void trace(const QString& line);

    static constexpr qsizetype notesKept = 50;
    static constexpr qsizetype actLogKept = 200;

signals:
    void statesChanged();
    void problemsChanged();
    void lastChangeChanged();
    void lastSentChanged();
    void notesChanged();
    void actLogChanged();
    void sightsChanged();
    void compilingChanged();
    void flagValuesChanged();
    void flagsAsOfChanged();
    void stoppedSinceChanged();

private:
    void setState(const QUuid& behavior, const BehaviorState& state);
    // Where the look loop and the timed-rule loop of a new watch start.
    void start(const QUuid& behavior, const std::shared_ptr<Watch>& watch);
    // The look loop of a watch, until its behavior is gone or stops watching, or `cancel` is set.
    Detached run(QUuid id, std::shared_ptr<Watch> watch, CancelToken cancel);
    // The timed-rule loop of a watch, until its behavior is gone or stops watching, or `cancel` is set.
    Detached runTimers(QUuid id, std::shared_ptr<Watch> watch, CancelToken cancel);
    QCoro::Task<Result<QString, ChatFailure>> ask(QString asker, ModelRef ref, Thinking thinking,
        QList<ChatTurn> turns, double timeoutSeconds, Turn turn, std::optional<double> temperature,
        CancelToken cancel);
    // One flag condition as the user reads it.
    QString describe(const Requirement& requirement) const;
    // A monotonic time as a wall time.
    QDateTime wallAt(qint64 monotonicMs) const;
    // Undoes a registered wait of `reader` on `publisher`.
    void unregisterWait(const QUuid& publisher, const QUuid& reader);
    void traceFor(const QUuid& behavior, const QString& text) const;

    AppModel* model_ = nullptr;
    Compute* compute_ = nullptr;
    Clock& clock_;
    const Capture* capture_ = nullptr;
    Take take_;
    Ask ask_;
    IdentificationServices* identification_ = nullptr;
    const IdleClock* idle_ = nullptr;
    Hands hands_;
    Sent onSent_;
    std::function<void(const QUuid&)> stopActing_;
    bool looping_ = true;

    Observable<QHash<QUuid, BehaviorState>> states_ { this, &Engine::statesChanged };
    Observable<QHash<QUuid, QString>> problems_ { this, &Engine::problemsChanged };
    Observable<QHash<QUuid, QDateTime>> lastChange_ { this, &Engine::lastChangeChanged };
    Observable<QHash<QUuid, QDateTime>> lastSent_ { this, &Engine::lastSentChanged };
    Observable<QHash<QUuid, QList<LogNote>>> notes_ { this, &Engine::notesChanged };
    Observable<QHash<QUuid, QList<ActEntry>>> actLog_ { this, &Engine::actLogChanged };
    // Pictures cannot be compared cheaply, so every write tells.
    Observable<QHash<QUuid, Sight>, Comparing::never> sights_ { this, &Engine::sightsChanged };
    Observable<QSet<QUuid>> compiling_ { this, &Engine::compilingChanged };
    Observable<QHash<QUuid, QHash<QString, FlagReading>>> flagValues_ { this, &Engine::flagValuesChanged };
    Observable<QHash<QUuid, QDateTime>> flagsAsOf_ { this, &Engine::flagsAsOfChanged };
    Observable<QHash<QUuid, QDateTime>> stoppedSince_ { this, &Engine::stoppedSinceChanged };

    QHash<QUuid, std::shared_ptr<Watch>> watches_;
    QHash<QUuid, LatestPicture> latestPictures_;
    QHash<QUuid, QSet<QUuid>> waitingOn_;
};

} // namespace tovanel
