/*
 * Checks the engine's bookkeeping around its watches, step by step and without the look loops. A
 * test changes the model, the fake screen or the fake clock, then calls sync() to bring the
 * watches in line with the model, and look() to take one picture through the change gate. A
 * snapshot that passes the gate reaches the fixture's take function, which notes it in `taken`;
 * one that may not be sent yet waits on the Watch or is dropped. Time stands still between calls
 * to advanceMs(), so dates can be compared exactly. The later tests cover the notes, the act log,
 * its translation, and what an answer or a finished reading does to a watch.
 */
#include "engine/engine.h"

#include "capture/capture.h"
#include "engine_fixture.h"
#include "fake_clock.h"
#include "model/app_model.h"
#include "pictures.h"
#include "store/debug_log.h"
#include "text/l10n.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// With looping off, `taken`, the states and the count of pictures change only through the calls a
// test makes itself.
class EngineTest : public EngineFixture {
protected:
    // These tests take each look by hand.
    EngineTest() { engine.setLooping(false); }
};

// ---- Watches -------------------------------------------------------------------------------------

TEST_F(EngineTest, FirstSyncWatchesTheWatchingAndDatesTheOthers)
{
    const QUuid on = add(true);
    const QUuid off = add(false);
    // Read before sync(), yet equal to the date sync() sets, because the fake clock does not move
    // in between.
    const QDateTime launch = clock.wallNow();
    engine.sync();

    EXPECT_EQ(engine.watches().size(), 1);
    EXPECT_TRUE(engine.watch(on));
    EXPECT_EQ(engine.states().value(on), BehaviorState::watching());
    // A behavior that was off from the start gets no state, only a date since when it has stood
    // still; paused is for one that was on before.
    EXPECT_FALSE(engine.states().contains(off));
    EXPECT_EQ(engine.stoppedSince().value(off), launch);
    EXPECT_FALSE(engine.stoppedSince().contains(on));
}

TEST_F(EngineTest, SyncTwiceChangesNothing)
{
    const QUuid on = add(true);
    const QUuid off = add(false);
    engine.sync();
    // Gives the watch and the state some content, so that a sync which started them afresh would
    // show.
    look(on);
    const std::shared_ptr<Watch> watch = engine.watch(on);
    const auto states = engine.states();
    const auto since = engine.stoppedSince();

    // The spies are made after the first sync, so they count signals from the repeated ones alone.
    QSignalSpy statesSpy(&engine, &Engine::statesChanged);
    QSignalSpy sinceSpy(&engine, &Engine::stoppedSinceChanged);
    QSignalSpy problemsSpy(&engine, &Engine::problemsChanged);
    QSignalSpy sightsSpy(&engine, &Engine::sightsChanged);
    // Time moves on, so a sync that dated the stopped behavior again would change stoppedSince().
    clock.advanceMs(5000);
    engine.sync();
    engine.sync();

    EXPECT_EQ(engine.watch(on), watch);
    EXPECT_EQ(engine.watches().size(), 1);
    EXPECT_EQ(engine.states(), states);
    EXPECT_EQ(engine.stoppedSince(), since);
    EXPECT_TRUE(engine.stoppedSince().contains(off));
    EXPECT_EQ(statesSpy.count(), 0);
    EXPECT_EQ(sinceSpy.count(), 0);
    EXPECT_EQ(problemsSpy.count(), 0);
    EXPECT_EQ(sightsSpy.count(), 0);
}

TEST_F(EngineTest, SwitchingOffPausesAndKeepsTheSight)
{
    const QUuid id = add(true, BehaviorKind::identification);
    QList<QUuid> stopped;
    // The engine calls this when a behavior must stop acting; the list shows that it happens once
    // and for this id.
    engine.setStopActing([&stopped](const QUuid& behavior) { stopped.append(behavior); });
    engine.sync();
    const std::shared_ptr<Watch> watch = engine.watch(id);
    // The test keeps a token of its own, as the watch that holds the request is dropped by the
    // sync below.
    const CancelToken reading;
    watch->request = reading;
    engine.setSight(Sight { picture(1), {}, clock.wallNow() }, id);
    engine.setProblem(id, QStringLiteral("The model can't be reached"));

    // Moves the clock away from the start, so the date of stopping can't be mistaken for that of
    // the first sync.
    clock.advanceMs(2000);
    const QDateTime off = clock.wallNow();
    model.setWatching(id, false);
    engine.sync();

    EXPECT_EQ(engine.states().value(id), BehaviorState::paused());
    // The sight outlives the switching off, while the problem, the watch and the running request
    // go.
    EXPECT_TRUE(engine.sights().contains(id));
    EXPECT_EQ(engine.stoppedSince().value(id), off);
    EXPECT_FALSE(engine.problems().contains(id));
    EXPECT_FALSE(engine.watch(id));
    EXPECT_TRUE(reading.isCancelled());
    EXPECT_EQ(stopped, QList<QUuid> { id });

    // On again: a new watch that starts afresh.
    model.setWatching(id, true);
    engine.sync();
    ASSERT_TRUE(engine.watch(id));
    // The old watch is still held by `watch`, so the new one can't have been given the same
    // address and the comparison means something.
    EXPECT_NE(engine.watch(id), watch);
    EXPECT_FALSE(engine.watch(id)->request);
    EXPECT_EQ(engine.states().value(id), BehaviorState::watching());
}

TEST_F(EngineTest, RemovingABehaviorDropsItsStateAndSight)
{
    const QUuid watching = add(true);
    const QUuid idle = add(false);
    engine.sync();
    // Switched on and off again, because a behavior that was never on would have no paused state
    // to drop.
    model.setWatching(idle, true);
    engine.sync();
    model.setWatching(idle, false);
    engine.sync();
    ASSERT_EQ(engine.states().value(idle), BehaviorState::paused());
    const QDateTime idleSince = engine.stoppedSince().value(idle);
    engine.setSight(Sight { picture(1), {}, clock.wallNow() }, watching);

    model.removeBehavior(watching);
    model.removeBehavior(idle);
    engine.sync();

    EXPECT_FALSE(engine.states().contains(watching));
    EXPECT_FALSE(engine.sights().contains(watching));
    EXPECT_FALSE(engine.watch(watching));
    EXPECT_FALSE(engine.states().contains(idle));
    // The date of stopping is not dropped with the behavior, unlike its state.
    EXPECT_EQ(engine.stoppedSince().value(idle), idleSince);
}

// ---- Looks ---------------------------------------------------------------------------------------

TEST_F(EngineTest, AFailedLookIsTheStateUntilTheNextSnapshot)
{
    const QUuid id = add(true);
    engine.sync();
    // Makes the fake capturer refuse pictures until it is reset; the failure itself becomes part
    // of the state.
    capturer.fails = CaptureFailure::failed(QStringLiteral("no display"));
    const QDateTime failedAt = clock.wallNow();
    look(id);
    EXPECT_EQ(engine.states().value(id), BehaviorState::cannot(*capturer.fails));
    EXPECT_EQ(engine.stoppedSince().value(id), failedAt);

    clock.advanceMs(1000);
    look(id);
    // A second failure keeps the date of the first, so the date tells how long the trouble has
    // lasted.
    EXPECT_EQ(engine.stoppedSince().value(id), failedAt);

    capturer.fails.reset();
    clock.advanceMs(1000);
    look(id);
    EXPECT_EQ(engine.states().value(id), BehaviorState::watching(clock.wallNow()));
    // A look that succeeds ends the stop, and its date goes.
    EXPECT_FALSE(engine.stoppedSince().contains(id));
}

TEST_F(EngineTest, ALookThatOnlyMovesTheSnapshotTimeKeepsItWithoutAskingTheViewsAgain)
{
    const QUuid id = add(true);
    engine.sync();
    QSignalSpy statesSpy(&engine, &Engine::statesChanged);
    look(id);
    // The first look turns a state without a snapshot time into one with it, which counts as a
    // change.
    EXPECT_EQ(statesSpy.count(), 1);

    clock.advanceMs(1000);
    look(id);
    // The stored state does carry the new time; the signal alone is held back, or the views would
    // redraw at each look.
    EXPECT_EQ(engine.states().value(id), BehaviorState::watching(clock.wallNow()));
    EXPECT_EQ(statesSpy.count(), 1);

    capturer.fails = CaptureFailure::failed(QStringLiteral("no display"));
    clock.advanceMs(1000);
    look(id);
    // Going from watching to failing is a change of kind and is told, as is the way back below.
    EXPECT_EQ(statesSpy.count(), 2);
    capturer.fails.reset();
    clock.advanceMs(1000);
    look(id);
    EXPECT_EQ(statesSpy.count(), 3);
}

TEST_F(EngineTest, APictureIsHandedOnOnceItHasSettled)
{
    const QUuid id = add(true);
    engine.sync();
    const QDateTime first = clock.wallNow();
    look(id);
    // One look can't tell whether the picture is still changing, so it is noted but not handed on.
    EXPECT_TRUE(taken.isEmpty());
    EXPECT_EQ(engine.lastChange().value(id), first);

    clock.advanceMs(500);
    look(id);
    ASSERT_EQ(taken.size(), 1);
    EXPECT_EQ(taken[0].first, id);
    const std::shared_ptr<Watch> watch = engine.watch(id);
    // The take function has returned by now, so the watch is neither busy nor holding a snapshot
    // back.
    EXPECT_FALSE(watch->request);
    EXPECT_FALSE(watch->waiting);
    // With nothing handed on before to compare with, the whole picture counts as changed.
    EXPECT_EQ(watch->share, 1.0);
    // The picture did not change at the second look.
    EXPECT_EQ(engine.lastChange().value(id), first);

    clock.advanceMs(500);
    look(id);
    // A third look at the same picture sends nothing: it was handed on already.
    EXPECT_EQ(taken.size(), 1);

    capturer.picture = picture(3);
    clock.advanceMs(500);
    const QDateTime changed = clock.wallNow();
    look(id);
    // The change is dated at the look that first sees it, not at the later one that hands it on.
    EXPECT_EQ(engine.lastChange().value(id), changed);
    clock.advanceMs(500);
    look(id);
    ASSERT_EQ(taken.size(), 2);
    // Two bands of 200 by 10 pixels out of 200 by 100 changed.
    EXPECT_DOUBLE_EQ(watch->share, 0.2);
    // The share is measured against the picture handed on before this one.
    EXPECT_EQ(watch->shareBase, taken[0].second);
}

// A picture that comes back after another was read is not news, and it is known as read, so the
// face can say so instead of waiting for the model.
TEST_F(EngineTest, APictureThatComesBackIsKnownAsAlreadyRead)
{
    const QUuid id = add(true);
    engine.sync();
    look(id);
    clock.advanceMs(500);
    // The second look at the same picture settles it, so this first picture counts as read from
    // here on.
    look(id);
    ASSERT_EQ(taken.size(), 1);
    EXPECT_FALSE(engine.alreadyRead().contains(id));

    capturer.picture = picture(3);
    clock.advanceMs(500);
    look(id);
    clock.advanceMs(500);
    look(id);
    ASSERT_EQ(taken.size(), 2);
    EXPECT_FALSE(engine.alreadyRead().contains(id));

    capturer.picture = picture(0);
    clock.advanceMs(500);
    const QDateTime back = clock.wallNow();
    look(id);
    clock.advanceMs(500);
    look(id);
    // Two looks have settled the old picture, yet it is not sent a third time, because the gate
    // remembers it from before.
    EXPECT_EQ(taken.size(), 2);
    // The return is still a change on screen and is dated as one, although nothing is sent.
    EXPECT_EQ(engine.lastChange().value(id), back);
    EXPECT_TRUE(engine.alreadyRead().contains(id));

    // Something new again: it waits for the model, not read yet.
    capturer.picture = picture(5);
    clock.advanceMs(500);
    look(id);
    // One look is enough to clear the mark, before the new picture has settled.
    EXPECT_FALSE(engine.alreadyRead().contains(id));
}

TEST_F(EngineTest, ALookKeepsTheWindowsNumberAndTitleUpToDate)
{
    const QUuid id = add(true);
    model.updateBehavior(id, [](Behavior& behavior) {
        behavior.area.basis = Area::Basis::window;
        behavior.area.windowSize = QSizeF(400, 300);
        // The window's number is left empty, so the first look has to find it by program and title
        // and fill the number in.
        behavior.area.window
            = WindowRef { QStringLiteral("chat"), QStringLiteral("Chat"), QStringLiteral("Room"), {} };
    });
    WindowInfo window;
    window.id = 9;
    window.pid = 321;
    window.bundleID = QStringLiteral("chat");
    window.appName = QStringLiteral("Chat");
    window.title = QStringLiteral("Room");
    window.frame = QRectF(100, 100, 400, 300);
    window.isOnScreen = true;
    window.life = 5;
    windows.windows = { window };
    engine.sync();
    look(id);
    EXPECT_EQ(engine.states().value(id), BehaviorState::watching(clock.wallNow()));
    // With what tells that very window from a later one given its number.
    EXPECT_EQ(model.behavior(id)->area.window->windowID, 9u);
    EXPECT_EQ(model.behavior(id)->area.window->windowPid, 321);
    EXPECT_EQ(model.behavior(id)->area.window->windowLife, 5u);

    // A new title is no new area: the gate and what it remembers stay.
    windows.windows[0].title = QStringLiteral("(2) Room");
    // A copy, not a reference, so the next look can't change what it is compared with.
    const ChangeGate gate = engine.watch(id)->gate;
    look(id);
    EXPECT_EQ(model.behavior(id)->area.window->title, QStringLiteral("(2) Room"));
    EXPECT_EQ(model.behavior(id)->area.window->bundleID, QStringLiteral("chat"));
    // One entry more than before: the same gate went on. A gate made afresh would have lost its
    // earlier entries.
    EXPECT_EQ(engine.watch(id)->gate.lately.size(), gate.lately.size() + 1);
}

// The behavior's window closed, and another window of its program, under another title, is that
// program's one window on screen: a translation behavior reads it and takes it for its own; an
// identification behavior, which acts on what it sees, neither looks at it nor takes its title, and
// its state names the window that is open instead. The same window renamed stays its own.
TEST_F(EngineTest, OnlyATranslationBehaviorReadsAnotherWindowOfItsProgram)
{
    // Both behaviors remember window 9, titled Confirm, which is not on screen at first.
    const auto behaviorOn = [this](BehaviorKind kind) {
        const QUuid id = add(true, kind);
        model.updateBehavior(id, [](Behavior& behavior) {
            behavior.area.basis = Area::Basis::window;
            behavior.area.windowSize = QSizeF(400, 300);
            behavior.area.window = WindowRef { QStringLiteral("dialogs"), QStringLiteral("Dialogs"),
                QStringLiteral("Confirm"), 9u };
        });
        return id;
    };
    const QUuid reads = behaviorOn(BehaviorKind::translation);
    const QUuid acts = behaviorOn(BehaviorKind::identification);
    WindowInfo other;
    other.id = 10;
    other.bundleID = QStringLiteral("dialogs");
    other.appName = QStringLiteral("Dialogs");
    other.title = QStringLiteral("Confirm 2");
    other.frame = QRectF(100, 100, 400, 300);
    other.isOnScreen = true;
    windows.windows = { other };
    engine.sync();

    look(reads);
    // The state is watching and the stored reference now points to window 10, so later looks go to
    // that window.
    EXPECT_EQ(engine.states().value(reads), BehaviorState::watching(clock.wallNow()));
    EXPECT_EQ(model.behavior(reads)->area.window->windowID, 10u);
    EXPECT_EQ(model.behavior(reads)->area.window->title, QStringLiteral("Confirm 2"));
    EXPECT_EQ(capturer.shots, 1);

    look(acts);
    // The failure carries the window found instead, which is how the reason can name it.
    EXPECT_EQ(engine.states().value(acts),
        BehaviorState::cannot(CaptureFailure::windowClosed(QStringLiteral("Dialogs \u2014 Confirm 2"))));
    EXPECT_EQ(engine.states().value(acts).failure.reason(),
        QStringLiteral("Its window is closed. Open instead: Dialogs \u2014 Confirm 2"));
    EXPECT_EQ(model.behavior(acts)->area.window->windowID, 9u);
    EXPECT_EQ(model.behavior(acts)->area.window->title, QStringLiteral("Confirm"));
    // Still the one picture from the translation behavior: the identification one is refused
    // before anything is captured.
    EXPECT_EQ(capturer.shots, 1);

    // Its own window back under a new title: the same window, looked at, its new title kept.
    WindowInfo own = other;
    own.id = 9;
    own.title = QStringLiteral("Confirm (edited)");
    // Both windows are open now. Number 9 decides, although neither title is the one remembered.
    windows.windows = { own, other };
    look(acts);
    EXPECT_EQ(engine.states().value(acts), BehaviorState::watching(clock.wallNow()));
    EXPECT_EQ(model.behavior(acts)->area.window->windowID, 9u);
    EXPECT_EQ(model.behavior(acts)->area.window->title, QStringLiteral("Confirm (edited)"));
}

TEST_F(EngineTest, LooksAreTracedUnderTheBehaviorsName)
{
    QTemporaryDir data;
    DebugLog::instance().set(true, data.path());
    const QUuid id = add(true);
    engine.sync();
    look(id);
    // Same picture as before, so the trace goes from settling to sent.
    look(id);
    capturer.fails = CaptureFailure::windowHidden();
    look(id);
    // Turned off before the file is read back, and so that later tests do not go on writing to a
    // folder that is deleted.
    DebugLog::instance().set(false, data.path());

    QFile file(data.filePath(QStringLiteral("debug/trace.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        // Only the engine's lines; the log opens with a line of its own.
        const QString text = line.section(QStringLiteral("  "), 1);
        if (text.startsWith(QStringLiteral("Chat")))
            lines.append(text);
    }
    EXPECT_EQ(lines,
        QStringList({ QStringLiteral("Chat: look — settling"), QStringLiteral("Chat: look — changed, sent"),
            QStringLiteral("Chat: look — cannot: Its window is minimised or hidden") }));
}

TEST_F(EngineTest, AnAskedForLookIsSentAtOnce)
{
    const QUuid id = add(true);
    engine.sync();
    // An asked-for look skips the settling: one look is enough where it would otherwise take two.
    engine.watch(id)->forceLook = true;
    look(id);
    EXPECT_EQ(taken.size(), 1);
    // The request is used up by the look that serves it, or each later look would be forced as
    // well.
    EXPECT_FALSE(engine.watch(id)->forceLook);
}

TEST_F(EngineTest, AMovedAreaStartsAFreshGateAndCancelsTheReading)
{
    const QUuid id = add(true, BehaviorKind::identification);
    model.updateBehavior(id, [](Behavior& behavior) {
        behavior.area.window
            = WindowRef { QStringLiteral("chat"), QStringLiteral("Chat"), QStringLiteral("Room"), 1 };
    });
    engine.sync();
    look(id);
    const std::shared_ptr<Watch> watch = engine.watch(id);
    const CancelToken reading;
    watch->request = reading;
    // Fills the last-read signature, so that its clearing after the move can be seen.
    watch->readSignature = watch->previous;

    // A new title or window number is no move.
    model.updateBehavior(id, [](Behavior& behavior) {
        behavior.area.window->title = QStringLiteral("(3) Room");
        behavior.area.window->windowID = 7;
    });
    // Title and number may change at any look, so taking them for a move would throw the gate away
    // and cancel readings without need.
    EXPECT_FALSE(engine.followArea(*watch, *model.behavior(id)));
    model.updateBehavior(id, [](Behavior& behavior) { behavior.area.rect = QRectF(10, 0, 200, 100); });
    EXPECT_TRUE(engine.followArea(*watch, *model.behavior(id)));
    // The reading under way was of the old area, and its result would no longer fit.
    EXPECT_TRUE(reading.isCancelled());
    // Everything remembered about the old area goes: the gate, the previous picture and the last
    // one read.
    EXPECT_EQ(watch->gate, ChangeGate::fresh(true));
    EXPECT_FALSE(watch->previous);
    EXPECT_FALSE(watch->readSignature);
}

TEST_F(EngineTest, ARefusedConfigurationHoldsUntilItChanges)
{
    const QUuid id = add(true);
    engine.sync();
    const std::shared_ptr<Watch> watch = engine.watch(id);
    // Holds this exact configuration back, as after a refusal: while the fingerprint is the same,
    // nothing is sent.
    watch->heldFor = engine.fingerprint(*model.behavior(id));
    watch->failures = 3;
    look(id);
    look(id);
    EXPECT_TRUE(taken.isEmpty());
    // The settled snapshot is kept, not dropped, so it can go out once the configuration changes.
    EXPECT_TRUE(watch->waiting);

    model.updateBehavior(
        id, [](Behavior& behavior) { behavior.instructions = QStringLiteral("Read the chat"); });
    // A single look suffices. The new instructions give another fingerprint, which lifts the hold
    // and clears the count of failures.
    look(id);
    EXPECT_EQ(taken.size(), 1);
    EXPECT_FALSE(watch->heldFor);
    EXPECT_EQ(watch->failures, 0);
}

TEST_F(EngineTest, TheBackOffKeepsTheSnapshotQueued)
{
    const QUuid id = add(true);
    engine.sync();
    const std::shared_ptr<Watch> watch = engine.watch(id);
    // Nothing may be sent for the next five seconds, though looks go on.
    watch->nextTryMs = clock.monotonicMs() + 5000;
    look(id);
    look(id);
    EXPECT_TRUE(taken.isEmpty());
    // Read before sending, because the snapshot leaves `waiting` when it is sent.
    const qint64 since = watch->waiting->sinceMs;
    // Lands exactly on nextTryMs, which already counts as due.
    clock.advanceMs(5000);
    // No new look is needed: the snapshot in the queue is sent as it is.
    engine.sendIfDue(id, watch);
    ASSERT_EQ(taken.size(), 1);
    // The watch records when the snapshot was taken, five seconds ago, and not when it was sent;
    // otherwise an old picture would pass for a fresh one.
    EXPECT_EQ(watch->sentTakenMs, since);
}

TEST_F(EngineTest, RulesBeingMadeDropAnIdentificationSnapshotNobodyWaitsFor)
{
    const QUuid id = add(true, BehaviorKind::identification);
    engine.sync();
    engine.setCompiling(id, true);
    const std::shared_ptr<Watch> watch = engine.watch(id);
    look(id);
    look(id);
    EXPECT_TRUE(taken.isEmpty());
    // Dropped, where the back-off in the test before keeps it queued.
    EXPECT_FALSE(watch->waiting);

    // One reader waits for this behavior. That is reason enough to send the snapshot, even with
    // the rules still being made.
    watch->wanted = 1;
    // The picture has not changed since the looks above, so the look has to be forced to get past
    // the gate.
    watch->forceLook = true;
    look(id);
    EXPECT_EQ(taken.size(), 1);
}

TEST_F(EngineTest, TheFingerprintFollowsTheKeyWithoutHoldingIt)
{
    const QUuid id = add(true);
    const QString key = QStringLiteral("sk-very-secret");
    // Relies on the default settings having at least one provider; first() needs a list that is
    // not empty.
    model.changeSettings([&key](Settings& settings) { settings.providers.first().key = key; });
    const QString with = engine.fingerprint(*model.behavior(id));
    EXPECT_FALSE(with.contains(key));
    model.changeSettings(
        [](Settings& settings) { settings.providers.first().key = QStringLiteral("other"); });
    // A changed key must change the fingerprint, since that is what lifts a hold after a refusal.
    EXPECT_NE(engine.fingerprint(*model.behavior(id)), with);
    model.changeSettings([&key](Settings& settings) { settings.providers.first().key = key; });
    // The same key gives the same fingerprint again, so it can be stored and compared later.
    EXPECT_EQ(engine.fingerprint(*model.behavior(id)), with);
}

// ---- Logs and readings ---------------------------------------------------------------------------

TEST_F(EngineTest, NotesKeepTheNewestFiftyOldestFirst)
{
    const QUuid id = add(false);
    // One more than is kept: note 1 falls out, so index 0 holds 2 and index 49 holds 51.
    for (int i = 1; i <= 51; ++i)
        engine.addNote(QString::number(i), id);
    const QList<LogNote> notes = engine.notes().value(id);
    ASSERT_EQ(notes.size(), 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(notes[i].text, QString::number(i + 2));
}

TEST_F(EngineTest, TheActLogKeepsTheNewestTwoHundredNewestFirst)
{
    const QUuid id = add(false);
    // Entry 1 is pushed out by entry 201. The order is the reverse of the notes: the newest stands
    // in front.
    for (int i = 1; i <= 201; ++i)
        engine.log([i] { return QString::number(i); }, ActEntry::Kind::plain, id);
    const QList<ActEntry> log = engine.actLog().value(id);
    ASSERT_EQ(log.size(), 200);
    EXPECT_EQ(log.front().said.shown, QStringLiteral("201"));
    EXPECT_EQ(log.back().said.shown, QStringLiteral("2"));
    // Even for a behavior that no longer exists.
    const QUuid gone = QUuid::createUuid();
    // Something may still finish after its behavior was removed; its entry is kept under the old
    // id, while the name falls back to a question mark.
    engine.log([] { return QStringLiteral("late"); }, ActEntry::Kind::trouble, gone);
    EXPECT_EQ(engine.actLog().value(gone).size(), 1);
    EXPECT_EQ(engine.name(gone), QStringLiteral("?"));
}

TEST_F(EngineTest, AnActLogEntrySaysItInBothLanguages)
{
    QTemporaryDir folder;
    // Returns nothing on purpose: ASSERT_TRUE can only be used in a function returning void, and a
    // failure leaves this lambda, not the test.
    const auto write = [&folder](const char* name, const QByteArray& json) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    };
    write("strings.json",
        R"({"strings": [{"text": "The rules could not be made: no model for refining is chosen."}]})");
    write("languages.json", R"({"languages": [
        {"name": "English", "code": "en", "own": "English", "plural": "one", "source": true},
        {"name": "German", "code": "de", "own": "Deutsch", "plural": "one"}]})");
    write("de.json", R"({"strings": {"The rules could not be made: no model for refining is chosen.":
        {"text": "Die Regeln konnten nicht erstellt werden: kein Modell zum Verfeinern gewählt."}}})");
    // The folder must hold the files by now, as the languages are read from it.
    L10n::setFolderForTests(folder.path());
    L10n::use(QStringLiteral("German"));
    QTemporaryDir data;
    DebugLog::instance().set(true, data.path());

    const QUuid id = add(false);
    // The entry is given as a function and not as finished text, so that the engine can have it
    // said in the language in use and in English.
    engine.log(
        [] {
            return L10n::text(
                QStringLiteral("The rules could not be made: no model for refining is chosen."));
        },
        ActEntry::Kind::trouble, id);
    // The folder setting is shared by the whole program, so it is put back before the checks below
    // can end the test early.
    L10n::setFolderForTests(QString());
    DebugLog::instance().set(false, data.path());
    // Whoever reads the trace reads it in English.
    EXPECT_EQ(engineTrace(data.path(), { QStringLiteral("Chat") }),
        QStringList {
            QStringLiteral("Chat log: The rules could not be made: no model for refining is chosen.") });

    const ActEntry entry = engine.actLog().value(id).front();
    EXPECT_EQ(entry.said.shown,
        QStringLiteral("Die Regeln konnten nicht erstellt werden: kein Modell zum Verfeinern gewählt."));
    // The English text is kept next to the shown one, so it does not depend on the language in
    // use.
    EXPECT_EQ(
        entry.said.english, QStringLiteral("The rules could not be made: no model for refining is chosen."));
    EXPECT_EQ(entry.kind, ActEntry::Kind::trouble);
    EXPECT_EQ(entry.time, clock.wallNow());
}

TEST_F(EngineTest, AReadingNeverMovesItsTimeBack)
{
    Watch watch;
    engine.read(watch, testing::letter('A'), 5000);
    // Reported later but dated earlier: the signature is taken over, while the time stays at the
    // larger 5000.
    engine.read(watch, testing::letter('B'), 3000);
    EXPECT_EQ(watch.readSignature, testing::letter('B'));
    EXPECT_EQ(watch.readAtMs, 5000);
}

TEST_F(EngineTest, AnAnswerClearsTheBackOffAndTheProblem)
{
    const QUuid id = add(true);
    // A watch of the test's own, which the engine does not know: answered() works on the watch it
    // is given, and uses the id for the problem and the date.
    Watch watch;
    watch.failures = 4;
    watch.nextTryMs = 60000;
    engine.setProblem(id, QStringLiteral("The model did not answer in time"));
    engine.answered(id, watch);
    EXPECT_EQ(watch.failures, 0);
    // Far in the past, so the next snapshot is due at once.
    EXPECT_EQ(watch.nextTryMs, distantPastMs);
    EXPECT_FALSE(engine.problems().contains(id));
    EXPECT_EQ(engine.lastSent().value(id), clock.wallNow());
}

TEST_F(EngineTest, TheReadingTurnStandsByItsWatch)
{
    const QUuid id = add(true);
    // A changed copy; the model keeps its own maxSeconds, and the turn has to go by the behavior
    // passed in.
    Behavior behavior = *model.behavior(id);
    behavior.maxSeconds = 8;
    auto watch = std::make_shared<Watch>();
    watch->share = 0.3;
    const qint64 since = clock.monotonicMs();
    // Worked out before the clock moves: the deadline counts 8 seconds from `since`, so 2 seconds
    // later 6 of them are left.
    const QDateTime due = clock.wallNow().addSecs(8);
    clock.advanceMs(2000);
    const Turn turn = engine.readingTurn(watch, since, behavior);

    EXPECT_EQ(turn.standing(), (Turn::Standing { due, 0.3 }));
    // Someone now waits for this reading. The standing is worked out anew at each call, so the
    // turn already made moves its deadline far into the past.
    watch->wanted = 1;
    EXPECT_LT(turn.standing().deadline, clock.wallNow().addYears(-10));
    watch->wanted = 0;
    EXPECT_EQ(turn.standing().deadline, due);
    // The turn does not keep the watch alive. With the watch gone the share falls to 0, while the
    // deadline, which needs no watch, stays.
    watch.reset();
    EXPECT_EQ(turn.standing(), (Turn::Standing { due, 0.0 }));
}

TEST_F(EngineTest, FlagsAndCompilingTellOnlyOfChanges)
{
    const QUuid id = add(false);
    QSignalSpy compiling(&engine, &Engine::compilingChanged);
    // It was not compiling, so this changes nothing and must not be signalled.
    engine.setCompiling(id, false);
    EXPECT_EQ(compiling.count(), 0);
    engine.setCompiling(id, true);
    EXPECT_TRUE(engine.compiling().contains(id));
    engine.setCompiling(id, false);
    // One signal for switching on and one for switching off.
    EXPECT_EQ(compiling.count(), 2);

    engine.setFlags({ { QStringLiteral("open"), FlagReading { FlagValue::yes(), clock.wallNow() } } }, id);
    clock.advanceMs(1000);
    // An empty set replaces the flags instead of being merged into them, and it still moves the
    // date: nothing found is a result too.
    engine.setFlags({}, id);
    EXPECT_TRUE(engine.flagValues().value(id).isEmpty());
    EXPECT_EQ(engine.flagsAsOf().value(id), clock.wallNow());
}

} // namespace
} // namespace tovanel
