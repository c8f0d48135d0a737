#include "engine/look_loop.h"

#include "engine_fixture.h"
#include "store/debug_log.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// The loop runs as it does in the program; the fake clock moves it.
class LookLoopTest : public EngineFixture {
protected:
    QUuid addWith(const std::function<void(Behavior&)>& edit, BehaviorKind kind = BehaviorKind::translation)
    {
        const QUuid id = add(true, kind);
        model.updateBehavior(id, edit);
        return id;
    }
};

// ---- Pacing ---------------------------------------------------------------------------------------

struct PauseCase {
    double minSeconds;
    qint64 pauseMs;
};

class LookLoopPauseTest : public LookLoopTest, public ::testing::WithParamInterface<PauseCase> { };

TEST_P(LookLoopPauseTest, LooksOncePerPauseAndNeverFasterThanAQuarterSecond)
{
    const qint64 pauseMs = GetParam().pauseMs;
    const double minSeconds = GetParam().minSeconds;
    addWith([minSeconds](Behavior& behavior) { behavior.minSeconds = minSeconds; });
    engine.sync();
    // The first look of a new watch comes at once, though not inside sync().
    EXPECT_EQ(capturer.shots, 0);
    clock.advanceMs(0);
    EXPECT_EQ(capturer.shots, 1);
    clock.advanceMs(pauseMs - 1);
    EXPECT_EQ(capturer.shots, 1);
    clock.advanceMs(1);
    EXPECT_EQ(capturer.shots, 2);
    clock.advanceMs(pauseMs * 8);
    EXPECT_EQ(capturer.shots, 10);
}

INSTANTIATE_TEST_SUITE_P(MinSeconds, LookLoopPauseTest,
    ::testing::Values(
        PauseCase { 0.0, 250 }, PauseCase { 0.1, 250 }, PauseCase { 0.25, 250 }, PauseCase { 1.0, 1000 }));

struct DueCase {
    const char* what;
    qint64 nowMs;
    qint64 pauseMs;
    bool onSchedule;
    qint64 dueMs;
};

class LookLoopDueTest : public ::testing::TestWithParam<DueCase> { };

TEST_P(LookLoopDueTest, FallsOnTheSharedGridOnlyForASchedule)
{
    const DueCase& c = GetParam();
    EXPECT_EQ(LookLoop::dueMs(c.nowMs, c.pauseMs, c.onSchedule), c.dueMs) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Grid, LookLoopDueTest,
    ::testing::Values(DueCase { "on time, a second", 3004, 1000, true, 4000 },
        DueCase { "started between two seconds, later half", 3600, 1000, true, 5000 },
        DueCase { "started between two seconds, earlier half", 3400, 1000, true, 4000 },
        DueCase { "whole seconds fall on whole seconds", 12'345, 5000, true, 17'000 },
        DueCase { "other pauses on multiples of themselves", 3100, 1500, true, 4500 },
        DueCase { "a quarter second is kept as it is", 3004, 250, true, 3254 },
        DueCase { "a reader's or an on-demand pause is kept as it is", 3004, 1000, false, 4004 }));

TEST_F(LookLoopTest, WatchesOnOneScheduleStartedApartLookTogetherAfterTheirFirstPause)
{
    addWith([](Behavior& behavior) { behavior.minSeconds = 1; });
    engine.sync();
    clock.advanceMs(400);
    addWith([](Behavior& behavior) { behavior.minSeconds = 1; });
    engine.sync();
    clock.advanceMs(0);
    EXPECT_EQ(capturer.shots, 2);

    // The second watch's first pause is 600 ms, and from then on both look at the same moments.
    clock.advanceMs(599);
    EXPECT_EQ(capturer.shots, 2);
    clock.advanceMs(1);
    EXPECT_EQ(capturer.shots, 4);
    clock.advanceMs(999);
    EXPECT_EQ(capturer.shots, 4);
    clock.advanceMs(1);
    EXPECT_EQ(capturer.shots, 6);
}

TEST_F(LookLoopTest, AClosedWindowIsLookedAtOncePerPauseNotInATightLoop)
{
    const QUuid id = addWith([](Behavior& behavior) { behavior.minSeconds = 0; });
    capturer.fails = CaptureFailure::failed(QStringLiteral("no window"));
    // Were the loop to spin, it would never give the clock back; switching the behavior off
    // after far too many shots ends it, and the count shows the fault.
    capturer.onShot = [this, id] {
        if (capturer.shots > 100)
            model.updateBehavior(id, [](Behavior& behavior) { behavior.watching = false; });
    };
    engine.sync();
    clock.advanceMs(0);
    // A failed look leaves an asked-for look standing; it must not end every pause at once. Asking
    // wakes the loop for one look at once, and then it keeps its pause.
    engine.watch(id)->forceLook = true;
    clock.advanceMs(2500);
    EXPECT_EQ(capturer.shots, 12);
    EXPECT_EQ(engine.states().value(id), BehaviorState::cannot(*capturer.fails));
    EXPECT_TRUE(engine.watch(id)->forceLook);

    // Once the window is back, the standing look is taken and sent.
    capturer.fails.reset();
    clock.advanceMs(250);
    EXPECT_EQ(taken.size(), 1);
    EXPECT_FALSE(engine.watch(id)->forceLook);
}

// A window whose pixels are kept apart only since its watch began is looked at again after the
// shortest pause, whatever the schedule, and says nothing of the behavior meanwhile; an on-demand
// behavior's asked-for look is made again too.
struct UndrawnCase {
    const char* name;
    bool onDemand;
};

class LookLoopUndrawn : public LookLoopTest, public ::testing::WithParamInterface<UndrawnCase> { };

TEST_P(LookLoopUndrawn, IsLookedAtAgainAfterTheShortestPauseWithoutAFailure)
{
    const QUuid id = addWith([](Behavior& behavior) {
        behavior.minSeconds = 60;
        behavior.onDemand = GetParam().onDemand;
    });
    capturer.fails = CaptureFailure::notDrawn();
    engine.sync();
    const BehaviorState before = engine.states().value(id);
    engine.watch(id)->peek = true;
    clock.advanceMs(0);
    EXPECT_EQ(capturer.shots, 1);
    clock.advanceMs(LookLoop::shortestPauseMs - 1);
    EXPECT_EQ(capturer.shots, 1);
    clock.advanceMs(1);
    EXPECT_EQ(capturer.shots, 2);
    EXPECT_EQ(engine.states().value(id), before);

    capturer.fails.reset();
    clock.advanceMs(LookLoop::shortestPauseMs);
    EXPECT_EQ(capturer.shots, 3);
    EXPECT_EQ(engine.states().value(id).kind, BehaviorState::Kind::watching);
    EXPECT_TRUE(engine.states().value(id).lastSnapshot);
    // Drawn, it keeps its own schedule again.
    clock.advanceMs(10'000);
    EXPECT_EQ(capturer.shots, 3);
}

INSTANTIATE_TEST_SUITE_P(LookLoop, LookLoopUndrawn,
    ::testing::Values(UndrawnCase { "onSchedule", false }, UndrawnCase { "onDemand", true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LookLoopTest, SettingTheWallClockBackDoesNotStallTheLoop)
{
    addWith([](Behavior& behavior) { behavior.minSeconds = 0; });
    engine.sync();
    clock.advanceMs(0);
    clock.setWall(clock.wallNow().addSecs(-3600));
    clock.advanceMs(250);
    EXPECT_EQ(capturer.shots, 2);
    clock.setWall(clock.wallNow().addSecs(7200));
    clock.advanceMs(250);
    EXPECT_EQ(capturer.shots, 3);
}

TEST_F(LookLoopTest, AnOnDemandBehaviorLooksOnlyWhenAskedAndThenWithinASlice)
{
    const QUuid id = addWith([](Behavior& behavior) { behavior.onDemand = true; });
    engine.sync();
    clock.advanceMs(2 * 3600 * 1000);
    EXPECT_EQ(capturer.shots, 0);
    EXPECT_EQ(engine.states().value(id), BehaviorState::watching());

    const std::shared_ptr<Watch> watch = engine.watch(id);
    watch->peek = true;
    clock.advanceMs(100);
    EXPECT_EQ(capturer.shots, 1);
    EXPECT_FALSE(watch->peek);
    EXPECT_EQ(engine.states().value(id).kind, BehaviorState::Kind::watching);
    EXPECT_TRUE(engine.states().value(id).lastSnapshot);

    // Looked at, it goes back to waiting to be asked.
    clock.advanceMs(3600 * 1000 - 200);
    EXPECT_EQ(capturer.shots, 1);
    watch->forceLook = true;
    clock.advanceMs(100);
    EXPECT_EQ(capturer.shots, 2);
    EXPECT_EQ(taken.size(), 1);
}

TEST_F(LookLoopTest, AWatchWakesOnceALookAndItsTimedRuleLoopNotAtAllWithoutTimedRules)
{
    addWith([](Behavior& behavior) { behavior.minSeconds = 1; });
    engine.sync();
    clock.advanceMs(0);
    const std::size_t before = clock.timersSet();
    clock.advanceMs(60'000);
    EXPECT_EQ(capturer.shots, 61);
    // One wait for each pause; none in slices between, none for timed rules the behavior lacks.
    EXPECT_EQ(clock.timersSet() - before, 60u);
}

TEST_F(LookLoopTest, AskingForALookWakesTheLoopOnTheNextTurnOnly)
{
    const QUuid id = addWith([](Behavior& behavior) { behavior.minSeconds = 60; });
    engine.sync();
    clock.advanceMs(1000);
    EXPECT_EQ(capturer.shots, 1);
    const std::shared_ptr<Watch> watch = engine.watch(id);
    // Not inside the code that asks, which may be in the middle of something else.
    watch->peek = true;
    watch->peek = true;
    EXPECT_EQ(capturer.shots, 1);
    clock.advanceMs(0);
    EXPECT_EQ(capturer.shots, 2);
    // Asked once more while it looks anew: the pause after it is whole again.
    watch->forceLook = true;
    clock.advanceMs(0);
    EXPECT_EQ(capturer.shots, 3);
    clock.advanceMs(59'999);
    EXPECT_EQ(capturer.shots, 3);
    clock.advanceMs(1);
    EXPECT_EQ(capturer.shots, 4);
}

TEST_F(LookLoopTest, APeekAtAnUnchangedPictureMarksTheLastReadingCurrent)
{
    QTemporaryDir data;
    DebugLog::instance().set(true, data.path());
    const QUuid id = addWith([](Behavior& behavior) {
        behavior.onDemand = true;
        behavior.name = QStringLiteral("Door");
    });
    engine.sync();
    // The first pass starts the watch on its area, which forgets any reading.
    clock.advanceMs(1000);
    const std::shared_ptr<Watch> watch = engine.watch(id);
    watch->readSignature = Signature::of(capturer.picture);
    const qint64 askedAtMs = clock.monotonicMs();
    watch->peek = true;
    clock.advanceMs(100);
    DebugLog::instance().set(false, data.path());
    EXPECT_EQ(capturer.shots, 1);
    EXPECT_EQ(watch->currentAtMs, askedAtMs);
    EXPECT_EQ(engineTrace(data.path(), { QStringLiteral("Door") }),
        QStringList({ QStringLiteral("Door: look — the same as its last reading") }));
}

class LookLoopReaderTest : public LookLoopTest, public ::testing::WithParamInterface<bool> { };

TEST_P(LookLoopReaderTest, AWaitingReaderBringsTheHalfSecondPause)
{
    const bool onDemand = GetParam();
    const QUuid id = addWith([onDemand](Behavior& behavior) {
        behavior.onDemand = onDemand;
        behavior.minSeconds = 3;
    });
    engine.sync();
    engine.watch(id)->wanted = 1;
    clock.advanceMs(0);
    EXPECT_EQ(capturer.shots, 1);
    clock.advanceMs(499);
    EXPECT_EQ(capturer.shots, 1);
    clock.advanceMs(1);
    EXPECT_EQ(capturer.shots, 2);
    // A reader waits and the picture has settled: it is read without waiting for the gate.
    EXPECT_EQ(taken.size(), 1);

    // Without a reader, an on-demand behavior stops looking; the other one keeps its own pause.
    engine.watch(id)->wanted = 0;
    const int after = onDemand ? 2 : 3;
    clock.advanceMs(500);
    EXPECT_EQ(capturer.shots, after);
    clock.advanceMs(onDemand ? 3600 * 1000 : 2999);
    EXPECT_EQ(capturer.shots, after);
}

INSTANTIATE_TEST_SUITE_P(OnDemand, LookLoopReaderTest, ::testing::Bool());

// ---- What a pass follows ----------------------------------------------------------------------------

TEST_F(LookLoopTest, AMovedAreaCancelsTheReadingAndANewTitleDoesNot)
{
    const QUuid id = addWith(
        [](Behavior& behavior) {
            behavior.minSeconds = 1;
            behavior.area.window
                = WindowRef { QStringLiteral("chat"), QStringLiteral("Chat"), QStringLiteral("Room"), 1 };
        },
        BehaviorKind::identification);
    engine.sync();
    clock.advanceMs(0);
    const std::shared_ptr<Watch> watch = engine.watch(id);
    const CancelToken reading;
    watch->request = reading;
    const qsizetype seen = watch->gate.lately.size();

    model.updateBehavior(id, [](Behavior& behavior) {
        behavior.area.window->title = QStringLiteral("(3) Room");
        behavior.area.window->windowID = 7;
    });
    clock.advanceMs(1000);
    EXPECT_FALSE(reading.isCancelled());
    EXPECT_EQ(watch->gate.lately.size(), seen + 1);

    model.updateBehavior(id, [](Behavior& behavior) { behavior.area.rect = QRectF(10, 0, 150, 100); });
    clock.advanceMs(1000);
    EXPECT_TRUE(reading.isCancelled());
    EXPECT_EQ(watch->area, model.behavior(id)->area);
    // The fresh gate has seen the one look since.
    EXPECT_EQ(watch->gate.lately.size(), 1);
}

TEST_F(LookLoopTest, AChangedFingerprintLiftsTheHold)
{
    const QUuid id = addWith([](Behavior& behavior) { behavior.minSeconds = 0; });
    engine.sync();
    const std::shared_ptr<Watch> watch = engine.watch(id);
    watch->heldFor = engine.fingerprint(*model.behavior(id));
    watch->failures = 2;
    clock.advanceMs(5000);
    EXPECT_TRUE(taken.isEmpty());
    EXPECT_TRUE(watch->waiting);

    model.updateBehavior(id, [](Behavior& behavior) { behavior.instructions = QStringLiteral("Read it"); });
    clock.advanceMs(250);
    EXPECT_EQ(taken.size(), 1);
    EXPECT_FALSE(watch->heldFor);
    EXPECT_EQ(watch->failures, 0);
}

TEST_F(LookLoopTest, RulesBeingMadeDropTheSnapshotWithATrace)
{
    QTemporaryDir data;
    DebugLog::instance().set(true, data.path());
    const QUuid id
        = addWith([](Behavior& behavior) { behavior.minSeconds = 0; }, BehaviorKind::identification);
    engine.sync();
    engine.setCompiling(id, true);
    clock.advanceMs(250);
    DebugLog::instance().set(false, data.path());
    EXPECT_TRUE(taken.isEmpty());
    EXPECT_FALSE(engine.watch(id)->waiting);
    EXPECT_EQ(engineTrace(data.path(), { QStringLiteral("Chat") }),
        QStringList({ QStringLiteral("Chat: look — settling"), QStringLiteral("Chat: look — changed, sent"),
            QStringLiteral("Chat: nothing sent while its rules are made") }));
}

// ---- Ending -----------------------------------------------------------------------------------------

TEST_F(LookLoopTest, SwitchingOffEndsTheLoopAndLeavesNoTimer)
{
    const QUuid id = addWith([](Behavior& behavior) { behavior.minSeconds = 0; });
    engine.sync();
    clock.advanceMs(0);
    const CancelToken loop = *engine.watch(id)->loop;
    model.updateBehavior(id, [](Behavior& behavior) { behavior.watching = false; });
    engine.sync();
    EXPECT_TRUE(loop.isCancelled());
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advanceMs(5000);
    EXPECT_EQ(capturer.shots, 1);
}

TEST_F(LookLoopTest, ALoopEndsOnItsOwnWhenItsBehaviorStopsWatching)
{
    const QUuid id = addWith([](Behavior& behavior) { behavior.minSeconds = 0; });
    engine.sync();
    clock.advanceMs(0);
    // Not synced yet: the loop finds out at its next pass.
    model.updateBehavior(id, [](Behavior& behavior) { behavior.watching = false; });
    clock.advanceMs(250);
    EXPECT_EQ(capturer.shots, 1);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

} // namespace
} // namespace tovanel
