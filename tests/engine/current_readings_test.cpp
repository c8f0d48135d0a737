/*
 * Checks how a reader waits for the behaviors it reads from, its publishers, to have a reading
 * recent enough to use. A test starts engine.current() for one publisher or makeCurrent() for a
 * list, leaves the coroutine suspended, then plays the publisher by setting fields of its Watch
 * and moving the fake clock. While a wait runs, the publisher's wanted count and the reader's
 * entry in waitingOn() record it, and the tests check that both are undone however the wait ends.
 * engine.sync() must come before a watch is used, since it makes the watches. The last tests run
 * the real look loops and work through a table of time limits.
 */
#include "base/id_hash.h"
#include "engine/current_readings.h"

#include "base/detached.h"
#include "engine_fixture.h"
#include "store/debug_log.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// Runs the task detached and puts its result in `out`, so an empty `out` means the task is still
// waiting. `out` is held by reference across the suspension and must outlive the task.
template <typename T> Detached into(QCoro::Task<T> task, std::optional<T>& out)
{
    out = co_await std::move(task);
}

// The publishers' looks and readings are played by hand, so each check sees exactly what the
// test set.
class CurrentReadingsTest : public EngineFixture {
protected:
    // With the loops off nothing takes a look by itself, so a peek that a wait asks for stays set
    // on the watch, where a test can see it.
    CurrentReadingsTest() { engine.setLooping(false); }

    // Adds a watching behavior under a name the trace can be searched for. The engine has no watch
    // for it until the next sync().
    QUuid named(const QString& name, double maxSeconds = 3)
    {
        const QUuid id = add(true);
        model.updateBehavior(id, [name, maxSeconds](Behavior& behavior) {
            behavior.name = name;
            behavior.maxSeconds = maxSeconds;
        });
        return id;
    }
    // Copies the behavior out of the model; the id must exist there, as the optional is
    // dereferenced unchecked.
    Behavior behavior(const QUuid& id) const { return *model.behavior(id); }
    void startTrace() { DebugLog::instance().set(true, data.path()); }
    // Turns the log off before reading it back. Lines that begin with another name than Lamp or
    // Door are left out.
    QStringList stopTrace()
    {
        DebugLog::instance().set(false, data.path());
        return engineTrace(data.path(), { QStringLiteral("Lamp"), QStringLiteral("Door") });
    }

    QTemporaryDir data;
};

TEST_F(CurrentReadingsTest, NoPublishersAnswersAtOnce)
{
    std::optional<Currency> currency;
    // The clock is never moved here, so the result has to be there as soon as the task has
    // started.
    into(engine.makeCurrent({}, QUuid::createUuid(), {}, CancelToken()), currency);
    ASSERT_TRUE(currency);
    EXPECT_EQ(*currency, Currency());
}

// Three ways to be unable to deliver: switched off, last look failed, and an id the model does not
// know.
TEST_F(CurrentReadingsTest, APublisherThatCannotBeWaitedForIsNotWaitedFor)
{
    const QUuid lamp = named(QStringLiteral("Lamp"));
    const QUuid paused = add(false);
    const QUuid failing = named(QStringLiteral("Door"));
    const QUuid gone = QUuid::createUuid();
    engine.sync();
    // Set before the look below, so that Door's state is a failure by the time Lamp asks for it.
    capturer.fails = CaptureFailure::failed(QStringLiteral("no window"));
    engine.followArea(*engine.watch(failing), behavior(failing));
    engine.look(failing, engine.watch(failing), behavior(failing), false);

    for (const QUuid& publisher : { paused, failing, gone }) {
        std::optional<CurrentOutcome> outcome;
        // The publisher comes first and the reader second; the third argument is the moment from
        // which a reading counts as current.
        into(engine.current(publisher, lamp, clock.monotonicMs(), {}, CancelToken()), outcome);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(*outcome, CurrentOutcome::notWaited());
    }
    // A refused wait must leave nothing registered, or later cycle checks would follow a wait that
    // does not exist.
    EXPECT_TRUE(engine.waitingOn().isEmpty());
    EXPECT_EQ(engine.watch(failing)->wanted, 0);
    // The failing one is asked for one more look.
    EXPECT_TRUE(engine.watch(failing)->peek);
}

TEST_F(CurrentReadingsTest, AWaitThatWouldCloseACycleTakesTheLastValue)
{
    const QUuid lamp = named(QStringLiteral("Lamp"));
    const QUuid door = named(QStringLiteral("Door"));
    engine.sync();
    startTrace();
    std::optional<CurrentOutcome> doorOnLamp;
    // Door waits on Lamp. Lamp is idle, so it is asked for a look and counts one reader that wants
    // it.
    into(engine.current(lamp, door, clock.monotonicMs(), {}, CancelToken()), doorOnLamp);
    EXPECT_FALSE(doorOnLamp);
    EXPECT_TRUE(engine.watch(lamp)->peek);
    EXPECT_EQ(engine.watch(lamp)->wanted, 1);

    std::optional<CurrentOutcome> lampOnDoor;
    // Lamp waiting on Door would close the ring Lamp, Door, Lamp, in which neither could finish.
    // This second wait is refused at once and Door's count stays at 0.
    into(engine.current(door, lamp, clock.monotonicMs(), {}, CancelToken()), lampOnDoor);
    ASSERT_TRUE(lampOnDoor);
    EXPECT_EQ(*lampOnDoor, CurrentOutcome::notWaited());
    EXPECT_EQ(engine.watch(door)->wanted, 0);
    EXPECT_EQ(
        stopTrace(), QStringList({ QStringLiteral("Lamp goes with Door's last value: Door waits on it") }));

    // The first wait goes on, and ends with its publisher's next reading.
    clock.advanceMs(100);
    // The reading is dated 100 ms after the wait began, so it is new enough for Door.
    engine.watch(lamp)->readAtMs = clock.monotonicMs();
    // Changing the field does not wake the wait by itself; it notices once the clock has moved on.
    clock.advanceMs(50);
    ASSERT_TRUE(doorOnLamp);
    // Lamp had no request under way during this wait, and the outcome carries false.
    EXPECT_EQ(*doorOnLamp, CurrentOutcome::current(false));
    EXPECT_TRUE(engine.waitingOn().isEmpty());
    EXPECT_EQ(engine.watch(lamp)->wanted, 0);
}

TEST_F(CurrentReadingsTest, AReaderListedAsItsOwnPublisherIsACycle)
{
    const QUuid lamp = named(QStringLiteral("Lamp"));
    engine.sync();
    // No wait is registered yet: a behavior reaches itself even without one, which is what catches
    // a reader in its own list.
    EXPECT_TRUE(engine.reaches(lamp, lamp));
    std::optional<CurrentOutcome> outcome;
    into(engine.current(lamp, lamp, clock.monotonicMs(), {}, CancelToken()), outcome);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, CurrentOutcome::notWaited());
}

TEST_F(CurrentReadingsTest, ABusyPublisherIsWaitedForAndToldOnce)
{
    const QUuid lamp = named(QStringLiteral("Lamp"));
    const QUuid door = named(QStringLiteral("Door"));
    engine.sync();
    const std::shared_ptr<Watch> watch = engine.watch(door);
    // A request on the watch is what marks the publisher as busy with a reading.
    watch->request = CancelToken();
    int told = 0;
    std::optional<Currency> currency;
    into(engine.makeCurrent(
             { behavior(door) }, lamp,
             [&](const Behavior& busy) {
                 EXPECT_EQ(busy.id, door);
                 ++told;
             },
             CancelToken()),
        currency);
    // Busy with a reading already: no look is asked of it.
    EXPECT_FALSE(watch->peek);
    // waitingOn() goes from the reader to the set of publishers it waits for, not the other way
    // round.
    EXPECT_EQ(engine.waitingOn().value(lamp), IdSet({ door }));
    // A full second passes with the wait still open, and the callback must not be called again in
    // that time.
    clock.advanceMs(1000);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(currency);

    // The reading ends as a real one would: no request any more, and a later time of reading.
    watch->request.reset();
    watch->readAtMs = clock.monotonicMs();
    clock.advanceMs(50);
    ASSERT_TRUE(currency);
    EXPECT_TRUE(currency->late.isEmpty());
    EXPECT_EQ(currency->waitedFor, QList<QUuid>({ door }));
    // 1000 ms while busy and 50 ms until the wait notices make 1050 ms, or 1.05 s.
    EXPECT_DOUBLE_EQ(currency->seconds, 1.05);
    EXPECT_EQ(watch->wanted, 0);
    EXPECT_TRUE(engine.waitingOn().isEmpty());
}

TEST_F(CurrentReadingsTest, AnUnchangedPictureMakesTheLastReadingCurrent)
{
    const QUuid lamp = named(QStringLiteral("Lamp"));
    const QUuid door = named(QStringLiteral("Door"));
    engine.sync();
    std::optional<CurrentOutcome> outcome;
    into(engine.current(door, lamp, clock.monotonicMs(), {}, CancelToken()), outcome);
    clock.advanceMs(50);
    // Here readAtMs stays as it was: a look that finds the picture unchanged moves currentAtMs
    // instead, and that alone must end the wait.
    engine.watch(door)->currentAtMs = clock.monotonicMs();
    clock.advanceMs(50);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, CurrentOutcome::current(false));
}

TEST_F(CurrentReadingsTest, APublisherThatNeverDeliversIsLate)
{
    // Without a default model no thinking is added to the time limit, so 4 seconds of maxSeconds
    // give the 30 s of the first row in the table below.
    model.changeSettings([](Settings& settings) { settings.behaviorsDefault.reset(); });
    const QUuid lamp = named(QStringLiteral("Lamp"));
    const QUuid door = named(QStringLiteral("Door"), 4);
    engine.sync();
    startTrace();
    std::optional<Currency> currency;
    into(engine.makeCurrent({ behavior(door) }, lamp, {}, CancelToken()), currency);
    // One millisecond short of the limit the wait is still open; the next one ends it as late.
    clock.advanceMs(29'999);
    EXPECT_FALSE(currency);
    clock.advanceMs(1);
    ASSERT_TRUE(currency);
    EXPECT_EQ(currency->late, IdSet({ door }));
    EXPECT_TRUE(currency->waitedFor.isEmpty());
    EXPECT_DOUBLE_EQ(currency->seconds, 30.0);
    EXPECT_EQ(stopTrace(), QStringList({ QStringLiteral("Lamp: Door's reading did not come within 30 s") }));
    EXPECT_EQ(engine.watch(door)->wanted, 0);
    EXPECT_TRUE(engine.waitingOn().isEmpty());
}

TEST_F(CurrentReadingsTest, CancellingEndsEveryWaitAndUndoesItsRegistration)
{
    const QUuid lamp = named(QStringLiteral("Lamp"));
    const QUuid door = named(QStringLiteral("Door"));
    const QUuid bell = named(QStringLiteral("Bell"));
    engine.sync();
    const CancelToken cancel;
    std::optional<Currency> currency;
    // Two publishers in one call, so that a single cancel has to end both waits.
    into(engine.makeCurrent({ behavior(door), behavior(bell) }, lamp, {}, cancel), currency);
    EXPECT_EQ(engine.waitingOn().value(lamp), IdSet({ door, bell }));
    EXPECT_EQ(engine.watch(door)->wanted, 1);
    clock.advanceMs(120);
    cancel.cancel();
    ASSERT_TRUE(currency);
    // A cancelled wait is neither late nor waited for, so no publisher is blamed for it.
    EXPECT_TRUE(currency->late.isEmpty());
    EXPECT_TRUE(currency->waitedFor.isEmpty());
    EXPECT_TRUE(engine.waitingOn().isEmpty());
    EXPECT_EQ(engine.watch(door)->wanted, 0);
    EXPECT_EQ(engine.watch(bell)->wanted, 0);
    // A timer left behind would resume a wait that has already ended.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(CurrentReadingsTest, APublisherSwitchedOffDuringTheWaitIsNotWaitedFor)
{
    const QUuid lamp = named(QStringLiteral("Lamp"));
    const QUuid door = named(QStringLiteral("Door"));
    engine.sync();
    // Held here because the sync after switching off takes the watch out of the engine, while its
    // wanted count must still go back to 0.
    const std::shared_ptr<Watch> watch = engine.watch(door);
    std::optional<CurrentOutcome> outcome;
    into(engine.current(door, lamp, clock.monotonicMs(), {}, CancelToken()), outcome);
    model.updateBehavior(door, [](Behavior& behavior) { behavior.watching = false; });
    engine.sync();
    clock.advanceMs(50);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, CurrentOutcome::notWaited());
    EXPECT_EQ(watch->wanted, 0);
    EXPECT_TRUE(engine.waitingOn().isEmpty());
}

// With the look loops running: the wait asks an on-demand publisher for a look, which finds the
// picture as last read.
class CurrentReadingsLoopTest : public EngineFixture { };

TEST_F(CurrentReadingsLoopTest, AWaitPeeksAnOnDemandPublisherThatHasNotChanged)
{
    const QUuid lamp = add(true);
    const QUuid door = add(true);
    model.updateBehavior(door, [](Behavior& behavior) { behavior.onDemand = true; });
    engine.sync();
    clock.advanceMs(1000);
    // The loop has taken pictures before this point, so the test counts from here.
    const int shots = capturer.shots;
    const std::shared_ptr<Watch> watch = engine.watch(door);
    // Marks the picture on screen as the one last read, so the look that the wait asks for finds
    // nothing new.
    watch->readSignature = Signature::of(capturer.picture);

    std::optional<Currency> currency;
    into(engine.makeCurrent({ *model.behavior(door) }, lamp, {}, CancelToken()), currency);
    clock.advanceMs(150);
    ASSERT_TRUE(currency);
    // Exactly one more picture: the look asked for by the wait, with no further ones by the loop
    // in these 150 ms.
    EXPECT_EQ(capturer.shots, shots + 1);
    EXPECT_TRUE(currency->late.isEmpty());
    EXPECT_TRUE(currency->waitedFor.isEmpty());
    EXPECT_EQ(watch->wanted, 0);
}

// One row: the two inputs of the time limit and the seconds expected. An empty `thinking` stands
// for no default model at all, which is not the same as Thinking::none.
struct LimitCase {
    double maxSeconds;
    std::optional<Thinking> thinking;
    double seconds;
};

// The fixture is a plain test class, so the parameter has to come in through WithParamInterface.
class TimeLimitTest : public CurrentReadingsTest, public ::testing::WithParamInterface<LimitCase> { };

TEST_P(TimeLimitTest, GrowsWithTheReadingTimeAndTheThinking)
{
    const LimitCase row = GetParam();
    model.changeSettings([&](Settings& settings) {
        if (!row.thinking)
            settings.behaviorsDefault.reset();
        else
            settings.behaviorsThinking.insert(settings.behaviorsDefault->key(), *row.thinking);
    });
    // Never added to the model: the limit follows from maxSeconds and the settings alone.
    Behavior publisher;
    publisher.maxSeconds = row.maxSeconds;
    EXPECT_DOUBLE_EQ(engine.timeLimit(publisher), row.seconds);
}

// At 4 s of maxSeconds, low thinking adds nothing to the 30 s, medium adds 15 and high 45. Going
// from 4 to 10 s without thinking doubles the limit to 60 s.
INSTANTIATE_TEST_SUITE_P(Rows, TimeLimitTest,
    ::testing::Values(LimitCase { 4, std::nullopt, 30 }, LimitCase { 4, Thinking::low, 30 },
        LimitCase { 4, Thinking::medium, 45 }, LimitCase { 4, Thinking::high, 75 },
        LimitCase { 10, Thinking::none, 60 }, LimitCase { 10, std::nullopt, 60 }));

} // namespace
} // namespace tovanel
