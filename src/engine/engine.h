#pragma once

#include "acting/hands.h"
#include "base/cancel.h"
#include "base/detached.h"
#include "base/id_hash.h"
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
#include "engine/log_entries.h"
#include "engine/sight.h"
#include "engine/watch.h"
#include "flags/flag_model.h"
#include "flags/flag_reading.h"
#include "model/project.h"
#include "rules/compile_failure.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tovanel {

class AppModel;
class Capture;
class Clock;
class Compute;
class IdleClock;
class SharedWakeups;
struct Behavior;
struct FlagRef;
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
    // Whether the behavior's snapshots may be taken of another window of its program, found only as
    // that program's one window on screen: a translation behavior may read it; an identification
    // behavior acts on what it sees, and another dialog of the program is not its window.
    static OtherWindow otherWindow(const Behavior& behavior);
    const Capture* capture() const { return capture_; }
    // Replaces the engine's own reading of a snapshot the gate passed (take()).
    void setTake(Take take) { take_ = std::move(take); }
    // Replaces Compute::ask for readings and timed looks.
    void setAsk(Ask ask) { ask_ = std::move(ask); }
    // The clock every wait of watching and acting runs on.
    Clock& clock() const { return clock_; }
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
    // After a rename: the rules of these behaviors, whose instructions or rules name the old or
    // the new name, are made to fit and linked to the flags as they now resolve. A name changes
    // nothing else of watching, so the others are left alone.
    void namesChanged(const IdSet& behaviors);
    // Makes a behavior's compiled form fit its instructions and the flags it reads now, then runs
    // `then`: at once when the form fits or the instructions are blank, after the refining model's
    // answer was adopted otherwise. While its rules are being made, `then` waits for that making.
    void ensureRules(const QUuid& behavior, std::function<void()> then);

    // ---- Rule making -------------------------------------------------------------------------------

    // Asks the model for the compiled form of the instructions, at most three times: an answer
    // that cannot be read is asked for again, and one whose sentences lost a reference once more;
    // a failed request ends the asking. `asker` labels the requests in the traffic log; `project`
    // and `me` say whose flags the reads name. Cancelling `cancel` lets the request under way go.
    // With `spread`, each ask first waits for its turn among the asks that nobody waits on
    // (askSpacingMs apart), until `spread` is cancelled because someone came to wait for it.
    QCoro::Task<Result<Compiled, CompileFailure>> compile(QString instructions, ModelRef ref,
        Thinking thinking, QString asker, std::optional<QUuid> project, std::optional<QUuid> me,
        CancelToken cancel = CancelToken(), std::optional<CancelToken> spread = std::nullopt);
    // Asks for rules that nobody waits on start at least this far apart, so that many behaviors
    // whose rules fail together never ask their server in a burst, at a start or after a wait.
    static constexpr qint64 askSpacingMs = 500;
    // The wait after a first failed making, doubled by each further failure of the same asking.
    static constexpr qint64 firstMakingWaitMs = 60'000;
    static constexpr qint64 longestMakingWaitMs = 30 * 60'000;
    // What a making asks, as kept with a failed one: a digest of the instructions, the model and
    // its thinking level, so that a change of any of them asks again at once.
    static QString asked(const QString& instructions, const std::optional<ModelRef>& ref, Thinking thinking);
    // The model that makes a behavior's rules: its own refine model while the settings still
    // offer it, else the refining default.
    std::optional<ModelRef> refiningRef(const Behavior& behavior) const;
    // How hard that model thinks for it: its own level fitted to the model, else the settings'.
    Thinking refiningThinking(const Behavior& behavior, const ModelRef& ref) const;

    // ---- Observed fields, per behavior id ------------------------------------------------------

    const IdHash<BehaviorState>& states() const { return states_.get(); }
    // The last problem of a behavior's readings, in the user's language.
    const IdHash<QString>& problems() const { return problems_.get(); }
    // When the picture last changed.
    const IdHash<QDateTime>& lastChange() const { return lastChange_.get(); }
    // When a model last answered a reading.
    const IdHash<QDateTime>& lastSent() const { return lastSent_.get(); }
    // The behaviors whose area, at the last look, showed a picture the model has already read.
    const IdSet& alreadyRead() const { return alreadyRead_.get(); }
    // Oldest first, the newest 50.
    const IdHash<QList<LogNote>>& notes() const { return notes_.get(); }
    // Newest first, at most 200.
    const IdHash<QList<ActEntry>>& actLog() const { return actLog_.get(); }
    const IdHash<Sight>& sights() const { return sights_.get(); }
    // Behaviors whose rules are being made.
    const IdSet& compiling() const { return compiling_.get(); }
    const IdHash<QHash<QString, FlagReading>>& flagValues() const { return flagValues_.get(); }
    const IdHash<QDateTime>& flagsAsOf() const { return flagsAsOf_.get(); }
    // Since when a behavior has produced no snapshot: set when it is seen not watching or its
    // snapshot fails, removed by its next successful snapshot.
    const IdHash<QDateTime>& stoppedSince() const { return stoppedSince_.get(); }

    // ---- Plain fields ----------------------------------------------------------------------------

    const IdHash<std::shared_ptr<Watch>>& watches() const { return watches_; }
    std::shared_ptr<Watch> watch(const QUuid& behavior) const { return watches_.value(behavior); }
    const IdHash<LatestPicture>& latestPictures() const { return latestPictures_; }
    // Keeps the newest picture of a behavior read successfully during this run.
    void keepLatestPicture(const QUuid& behavior, LatestPicture picture)
    {
        latestPictures_.insert(behavior, std::move(picture));
    }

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
    // The look's picture to send: the one it gave, or taken anew where the watch let it go and
    // nothing was drawn since; none when it cannot be taken now.
    std::optional<Capture::Snapshot> picture(
        const Behavior& behavior, Watch& watch, const Capture::Snapshot& shot) const;
    // Starts reading the queued snapshot when no reading runs, no hold or back-off stops it and
    // its rules are not being made.
    void sendIfDue(const QUuid& id, const std::shared_ptr<Watch>& watch);
    // Asks each on-demand publisher whose flags the behavior's held objects wait for to look.
    void askOnDemandPublishers(const Behavior& behavior, const Watch& watch);
    // Whether a look is due although the picture may not have changed, and consumes its reason: one
    // asked for; for an identification behavior also a further try come due, its window in use
    // again after a job waited for it, or the user's hands still after a job waited for them.
    bool dueLook(const Behavior& behavior, Watch& watch);
    // Seconds since the user last used keyboard or mouse, this program's own input left out; 0
    // when it cannot be told.
    double handsStill() const;
    // Hands still this long end a wait for them…
    static constexpr double handsStillSeconds = 1.5;
    // …but looks for that reason come at least this far apart.
    static constexpr qint64 handsLooksApartMs = 15'000;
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
        qint64 sinceMs, IdSet late, CancelToken cancel);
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

    // ---- Identification ----------------------------------------------------------------------------

    // Publishers whose current reading did not come in time, by id with their names, in the order
    // they were asked for.
    using Late = QList<std::pair<QUuid, QString>>;

    // One look of an identification behavior at a snapshot: asks the model for the objects (or only
    // the flags), publishes, shows and keeps what it read, follows the objects and reacts to those
    // that call for it. A failure is told and backs off like a reading's. Runs as the watch's request.
    QCoro::Task<void> identify(QUuid id, std::shared_ptr<Watch> watch, QImage image, Signature signature,
        qint64 sinceMs, IdSet late, CancelToken cancel);
    // Decides for one followed object (an index into the watch's `tracked`; one outside it does
    // nothing) whether its rule acts now, is held until its flags allow it, or does nothing, and
    // says why in the act log. `rules` none when the rules the model saw are not the behavior's now;
    // `again` for a further try after an earlier act.
    void react(qsizetype index, Watch& watch, const Behavior& behavior, const std::optional<Compiled>& rules,
        bool again, const Late& late);
    // Reacts to the held objects whose rules' flags now allow it, and keeps the others held as they
    // were last seen; an object no longer followed is let go.
    void release(Watch& watch, const Behavior& behavior, const std::optional<Compiled>& rules);
    // Has the behavior's watch look again at once, whether or not the picture changed; `asNew`
    // reacts to every object of that look as if it had just appeared.
    void lookAgain(const QUuid& behavior, bool asNew);
    // The watch's next further try: 10 s after the earliest act on a followed object with a rule
    // and fewer than three tries whose try is not spent; none without one. A time already past is
    // kept, so that the next look is due.
    void scheduleRetry(Watch& watch) const;

    // ---- Publishers and flag links ---------------------------------------------------------------------
    // Every call reads the projects as they are now, so a rename, a move or a removal counts at once.
    // Names match by their folded forms.

    // A publisher and its recorded flag that a read names.
    struct PublishedFlag {
        Behavior publisher;
        FlagSpec spec;
    };
    // A resolved read with the publisher's reading of that flag, none when it has none yet.
    struct FlagReadingOf {
        Behavior publisher;
        FlagSpec spec;
        std::optional<FlagReading> reading;
    };

    // The first project that holds the behavior.
    std::optional<Project> project(const std::optional<QUuid>& behavior) const;
    // The behavior a read means, seen from a reader of that project: an anywhere read looks in every
    // project, one with a project only in that project, any other only in the reader's. Never the
    // reader itself.
    std::optional<Behavior> publisher(
        const FlagRead& read, const std::optional<QUuid>& project, const std::optional<QUuid>& me) const;
    std::optional<Behavior> publisher(const FlagRead& read, const QUuid& reader) const;
    // The publisher and its flag of that name; none when the first behavior the read means does not
    // record it.
    std::optional<PublishedFlag> spec(
        const FlagRead& read, const std::optional<QUuid>& project, const std::optional<QUuid>& me) const;
    // The watching behaviors that publish what the reader reads (only what the rule reads, when one
    // is given), each once, in no particular order.
    QList<Behavior> publishers(const Behavior& reader, const Rule* rule) const;
    // How the compiled form's reads resolve now: "key=PUBLISHER-ID:kind" or "key=stub" for each,
    // by key, joined by ";". Rules are linked again when it changes.
    QString linkage(
        const Compiled& compiled, const std::optional<QUuid>& project, const std::optional<QUuid>& me) const;
    // Why a reference waits, in the user's language; none when it resolves or names no other
    // behavior's flag.
    std::optional<QString> stub(
        const FlagRef& reference, const std::optional<QUuid>& project, const std::optional<QUuid>& me) const;
    // The notes of every distinct reference of the text that waits, in their order.
    QStringList stubs(
        const QString& text, const std::optional<QUuid>& project, const std::optional<QUuid>& me) const;

    // ---- Publishing flag values ----------------------------------------------------------------------

    // Stores the flag values read from a snapshot taken at `taken`, opens the gates that waited for
    // such a reading, tells an identification behavior without rules what it read, and wakes the
    // readers that hold objects for these flags.
    void publish(const QUuid& behavior, const QList<FlagSpec>& specs,
        const std::optional<QJsonObject>& values, const QDateTime& taken);
    std::optional<FlagReadingOf> reading(const FlagRead& read, const QUuid& reader) const;
    // The prompt lines with the current value of each flag the behavior reads, in key order; a
    // publisher that is not watching, or was late, is said so.
    QStringList flagLines(const Behavior& behavior, const IdSet& late) const;
    // Where a flag's value set by hand in training is kept: project, publisher and flag, folded.
    QString asIfKey(const Behavior& publisher, const FlagSpec& spec) const;
    QString asIfKey(const Behavior& publisher, const QString& flag) const;

    // ---- Requirements and flag gates -------------------------------------------------------------------

    // Whether all of the rule's flag conditions hold for the reader: false as soon as one fails or
    // tests a kind it cannot judge; none when none fails but one cannot be judged yet (no
    // publisher, no reading, or its gate still closed). Values set by hand stand in for live ones
    // and ignore the gates.
    std::optional<bool> requirementsMet(const Rule& rule, const std::optional<QUuid>& reader,
        const std::optional<QUuid>& project = std::nullopt, const QHash<QString, FlagValue>& asIf = {}) const;
    // After a rule that reads flags acted: each of its flags waits for a reading taken after the act,
    // and the publishers are asked to look again meanwhile.
    void actedOnFlags(const Rule& rule, const QUuid& reader);
    // Closed gates by key, with the time of the act that closed each.
    const QHash<QString, QDateTime>& flagGates() const { return flagGates_; }
    // The key of the gate of a publisher's flag.
    static QString gateKey(const QUuid& publisher, const QString& flag);
    // A gate opens for a reading taken this long after the act, no sooner.
    static constexpr qint64 gateMs = 500;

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
    const IdHash<IdSet>& waitingOn() const { return waitingOn_; }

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
    void alreadyReadChanged();
    void notesChanged();
    void actLogChanged();
    void sightsChanged();
    void compilingChanged();
    void flagValuesChanged();
    void flagsAsOfChanged();
    void stoppedSinceChanged();

private:
    // Whether ensureRules would store the empty form of blank instructions for this behavior.
    bool needsEmptyRules(const Behavior& behavior) const;
    // ensureRules for a pass that nobody waits on (start-up, a change of watching, a publisher's
    // flags): rules are asked of a model only for a behavior that watches, and not before a failed
    // making's wait is over. A form that fits is still relinked, which asks nothing.
    void ensureRulesUnasked(const Behavior& behavior);
    // Whether a person waits for the rules (asked at once), or nobody does (asked in turn).
    enum class Pace { atOnce, spread };
    void ensureRules(const QUuid& behavior, std::function<void()> then, Pace pace);
    // What making this behavior's rules would ask now (see asked()).
    QString askedFor(const Behavior& behavior) const;
    // Whether a failed making of the same asking, of this run or kept from an earlier one, still
    // holds the behavior's rules back from a pass nobody waits on.
    bool heldBack(const Behavior& behavior);
    // Holds the rules back until dueMs, when a pass looks at the behavior again.
    void holdUntil(const QUuid& id, const QString& asked, qint64 waitMs, qint64 dueMs);
    void noteMaking(const QUuid& id, const QString& asked, bool failed);
    // The next free moment for an ask nobody waits on, taken for it.
    qint64 askTurn();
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
    // The id of the first project that holds the behavior.
    std::optional<QUuid> projectId(const std::optional<QUuid>& behavior) const;
    // A publisher's reading of one of its flags, by the flag's declared name.
    std::optional<FlagReading> stored(const QUuid& publisher, const QString& flag) const;
    // Asks the publisher to look again shortly after an act, and twice more while the gate stays
    // closed.
    Detached nudge(QUuid publisher, QString gate);
    // How a job handed to acting by a reaction ended: into the act log, and onto the followed
    // object it acted on.
    void acted(const Hands::Outcome& outcome, const QUuid& behavior, const Found& found, int rule,
        const QString& name);
    // Keeps an object back until its rule may act; once, however often it is seen.
    static void hold(Watch& watch, const Found& found);
    // A reading or look that failed for a reason other than the model's answer: the problem is told,
    // a refused configuration held, the next try put off, and the snapshot given back.
    void backOff(const QUuid& id, Watch& watch, const Behavior& behavior, const ChatFailure& failure,
        QImage image, const Signature& signature, qint64 sinceMs);
    // A snapshot that could not be read for a reason of ours rather than the model's: the gate must
    // not count it as sent, or the same picture would never be offered again. It waits for the next
    // try unless a newer snapshot waits already.
    static void giveBack(Watch& watch, QImage image, const Signature& signature, qint64 sinceMs);
    // What a reading or a look asks its model with.
    struct Asking {
        ModelRef ref;
        Thinking thinking = Thinking::none;
        double limitSeconds = 0;
        Turn turn;
        QByteArray png;
    };
    // The model, limit and turn of a reading, and its picture to send; none, with the snapshot given
    // back and the user told why, when there is no model or no picture.
    std::optional<Asking> prepare(const QUuid& id, const std::shared_ptr<Watch>& watch,
        const Behavior& behavior, const QImage& image, const Signature& signature, qint64 sinceMs);
    // Asks, and once more when the model declined, said nothing, or `read` could not take the
    // answer; the failure that stands, none when `read` took one. `cancelled` when the engine went.
    QCoro::Task<std::optional<ChatFailure>> askTwice(QString asker, Asking asking, QList<ChatTurn> turns,
        std::function<bool(const QString&)> read, CancelToken cancel);
    // Keeps the picture of a snapshot read successfully: in the store, as the latest picture, and
    // for whoever waits on sent pictures. The engine may be gone afterwards.
    void keep(const QUuid& id, const QByteArray& png, const QDateTime& taken);
    // A monotonic time as a wall time.
    QDateTime wallAt(qint64 monotonicMs) const;
    // Undoes a registered wait of `reader` on `publisher`.
    void unregisterWait(const QUuid& publisher, const QUuid& reader);
    void traceFor(const QUuid& behavior, const QString& text) const;
    // The task that makes a behavior's rules, from the asking to the adopting.
    Detached makeRules(QUuid id, QString instructions, ModelRef ref, Thinking thinking, QString asker,
        std::optional<QUuid> project, Pace pace);
    // Stores a fresh form, tells an identification behavior's act log of it, and has every other
    // behavior check its rules when the flags this one records changed.
    void adopt(const Compiled& form, const QUuid& behavior, const std::optional<Compiled>& was);
    // Makes the current form again from its stored answer, for the flags it reads as they resolve now.
    void relink(const QUuid& behavior, const Compiled& current, const QString& parts);
    // What the compiler is told of each flag read from another behavior; holds the engine weakly.
    std::function<std::optional<FlagSpec>(const FlagRead&)> resolver(
        std::optional<QUuid> project, std::optional<QUuid> me);

    AppModel* model_ = nullptr;
    Compute* compute_ = nullptr;
    Clock& clock_;
    // The look loops' clock: loops due at one moment wake the process once. Made first and dropped
    // last, after every loop's sleep has let go of it.
    std::unique_ptr<SharedWakeups> looks_;
    const Capture* capture_ = nullptr;
    Take take_;
    Ask ask_;
    const IdleClock* idle_ = nullptr;
    Hands hands_;
    Sent onSent_;
    std::function<void(const QUuid&)> stopActing_;
    bool looping_ = true;

    Observable<IdHash<BehaviorState>> states_ { this, &Engine::statesChanged };
    Observable<IdHash<QString>> problems_ { this, &Engine::problemsChanged };
    Observable<IdHash<QDateTime>> lastChange_ { this, &Engine::lastChangeChanged };
    Observable<IdHash<QDateTime>> lastSent_ { this, &Engine::lastSentChanged };
    Observable<IdSet> alreadyRead_ { this, &Engine::alreadyReadChanged };
    Observable<IdHash<QList<LogNote>>> notes_ { this, &Engine::notesChanged };
    Observable<IdHash<QList<ActEntry>>> actLog_ { this, &Engine::actLogChanged };
    // Pictures cannot be compared cheaply, so every write tells.
    Observable<IdHash<Sight>, Comparing::never> sights_ { this, &Engine::sightsChanged };
    Observable<IdSet> compiling_ { this, &Engine::compilingChanged };
    Observable<IdHash<QHash<QString, FlagReading>>> flagValues_ { this, &Engine::flagValuesChanged };
    Observable<IdHash<QDateTime>> flagsAsOf_ { this, &Engine::flagsAsOfChanged };
    Observable<IdHash<QDateTime>> stoppedSince_ { this, &Engine::stoppedSinceChanged };

    IdHash<std::shared_ptr<Watch>> watches_;
    IdHash<LatestPicture> latestPictures_;
    IdHash<IdSet> waitingOn_;
    QHash<QString, QDateTime> flagGates_;
    // The continuations waiting for the rules being made, per behavior.
    IdHash<QList<std::function<void()>>> afterRules_;
    // A making that failed, per behavior: what it asked, and when rules nobody waits for may be
    // asked for again. Each failure doubles the wait, so a server that keeps refusing (or is paid
    // by the request) is not asked at every pass. The behavior keeps the same in the store, so a
    // new start holds back as this run did.
    struct HeldMaking {
        QString asked;
        qint64 waitMs = 0;
        qint64 againAtMs = 0;
        Clock::TimerId timer = 0;
    };
    IdHash<HeldMaking> failedMakings_;
    // Cancelled when someone comes to wait for a making whose asks wait for their turn.
    IdHash<CancelToken> hurry_;
    // When the next ask nobody waits on may go.
    qint64 nextAskMs_ = 0;
    // Ends the nudges' waits when the engine goes.
    CancelToken ending_;
};

} // namespace tovanel
