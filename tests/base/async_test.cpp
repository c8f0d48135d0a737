/*
 * Checks cancellable sleeps, cancel tokens, races between two tasks and the result type, without
 * real waiting. Each coroutine is started through keep(), which stores its result in an Outcome,
 * and the test then moves a fake clock by hand. Because timers and cancellations resume coroutines
 * inside advanceMs() and cancel(), results can be checked on the very next line.
 */
#include "base/cancel.h"
#include "base/race.h"
#include "base/result.h"
#include "base/sleep.h"
#include "fake_clock.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tovanel {
namespace {

// Runs a task to its end and keeps what it gave, so tests can drive the fake clock in between.
template <typename T> struct Outcome {
    // Empty until the task has ended, which is how tests see that it is still waiting.
    std::optional<T> value;
    // Counts endings, so a coroutine resumed twice would show up as 2.
    int resumed = 0;
};

// A coroutine lambda's captures die with the temporary closure, so the tests use free coroutines.
template <typename T> Detached keep(QCoro::Task<T> task, Outcome<T>* out)
{
    // The outcome is written after the wait, so it must outlive the task; tests declare it as a
    // local and finish the task before returning.
    out->value = co_await std::move(task);
    ++out->resumed;
}

// Gives the value after a full sleep and its negative after a cancelled one, so the result tells
// how the sleep ended.
QCoro::Task<int> valueAfter(FakeClock& clock, qint64 ms, int value, CancelToken token)
{
    const bool slept = co_await sleepFor(clock, ms, token);
    co_return slept ? value : -value;
}

TEST(Sleep, EndsWhenTheTimeHasPassedAndNotBefore)
{
    FakeClock clock;
    Outcome<bool> out;
    keep(sleepFor(clock, 1000, CancelToken()), &out);
    clock.advanceMs(999);
    EXPECT_FALSE(out.value);
    clock.advanceMs(1);
    ASSERT_TRUE(out.value);
    EXPECT_TRUE(*out.value);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(Sleep, CancelledSleepEndsAtOnceAndLeavesNoTimer)
{
    FakeClock clock;
    CancelToken token;
    Outcome<bool> out;
    keep(sleepFor(clock, 60'000, token), &out);
    // The sleeper is resumed inside this call, with no need to advance the clock, and its timer is
    // taken away.
    token.cancel();
    ASSERT_TRUE(out.value);
    EXPECT_FALSE(*out.value);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(Sleep, AlreadyCancelledTokenDoesNotSleep)
{
    FakeClock clock;
    CancelToken token;
    token.cancel();
    Outcome<bool> out;
    keep(sleepFor(clock, 5000, token), &out);
    ASSERT_TRUE(out.value);
    EXPECT_FALSE(*out.value);
}

TEST(Sleep, WallClockSetBackDoesNotDelayIt)
{
    FakeClock clock;
    Outcome<bool> out;
    keep(sleepFor(clock, 500, CancelToken()), &out);
    // The sleep is measured on the monotonic clock, so a wall clock set years back must not
    // lengthen it.
    clock.setWall(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    clock.advanceMs(500);
    ASSERT_TRUE(out.value);
    EXPECT_TRUE(*out.value);
}

// A loop that checks its token after every wait, as every loop of the program does.
QCoro::Task<int> countingLoop(FakeClock& clock, CancelToken token, std::vector<qint64>* steps)
{
    int rounds = 0;
    while (true) {
        // False means cancelled. Leaving before the push is what keeps a cancelled round out of
        // the steps.
        if (!co_await sleepFor(clock, 100, token))
            break;
        steps->push_back(clock.monotonicMs());
        ++rounds;
    }
    co_return rounds;
}

TEST(Cancellation, NothingRunsAfterCancellation)
{
    FakeClock clock;
    CancelToken token;
    std::vector<qint64> steps;
    Outcome<int> out;
    keep(countingLoop(clock, token, &steps), &out);
    // Rounds end at 100, 200 and 300; the fourth wait, due at 400, is the one cancelled.
    clock.advanceMs(350);
    token.cancel();
    ASSERT_TRUE(out.value);
    EXPECT_EQ(*out.value, 3);
    clock.advanceMs(10'000);
    EXPECT_EQ(steps, (std::vector<qint64> { 100, 200, 300 }));
}

TEST(Cancellation, ChildFollowsParentButNotTheOtherWay)
{
    CancelToken parent;
    CancelToken child = parent.child();
    CancelToken other = parent.child();
    // Cancelling one child must reach neither the parent nor its sibling.
    other.cancel();
    EXPECT_FALSE(parent.isCancelled());
    EXPECT_FALSE(child.isCancelled());
    parent.cancel();
    EXPECT_TRUE(child.isCancelled());
}

TEST(Cancellation, CallbackRemovedBeforeCancelNeverRuns)
{
    CancelToken token;
    int runs = 0;
    const auto id = token.onCancel([&] { ++runs; });
    token.onCancel([&] { runs += 10; });
    token.removeCallback(id);
    token.cancel();
    // A second cancel runs nothing again: the remaining callback adds 10 once, and the removed one
    // would have added 1.
    token.cancel();
    EXPECT_EQ(runs, 10);
}

// When each task is due, and the index of the one expected to win.
struct RaceCase {
    qint64 firstMs;
    qint64 secondMs;
    std::size_t winner;
};

class Race : public ::testing::TestWithParam<RaceCase> { };

TEST_P(Race, ResumesOnceWithTheFirstToEnd)
{
    const RaceCase c = GetParam();
    FakeClock clock;
    Outcome<RaceResult<int, int>> out;
    // Named first: the order in which function arguments run is unspecified, and with one due
    // time the task whose timer was set first ends first.
    auto first = valueAfter(clock, c.firstMs, 1, CancelToken());
    auto second = valueAfter(clock, c.secondMs, 2, CancelToken());
    keep(race(std::move(first), std::move(second)), &out);
    clock.advanceMs(std::min(c.firstMs, c.secondMs));
    ASSERT_TRUE(out.value);
    EXPECT_EQ(out.value->index(), c.winner);
    // Lets the losing task reach its own end too, which must not resume the waiter a second time.
    clock.advanceMs(10'000);
    EXPECT_EQ(out.resumed, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Race,
    ::testing::Values(RaceCase { 100, 200, 0 }, RaceCase { 300, 50, 1 },
        // Same due time: the timer set first ends first, so the first task wins.
        RaceCase { 100, 100, 0 }, RaceCase { 0, 100, 0 }));

TEST(RaceCancellation, CancellingTheLoserLetsItEndWithoutResumingAgain)
{
    FakeClock clock;
    CancelToken loser;
    Outcome<RaceResult<bool, int>> out;
    // The winner is the second task, due at 10, so the result holds the int side.
    keep(race(sleepFor(clock, 5000, loser), valueAfter(clock, 10, 7, CancelToken())), &out);
    clock.advanceMs(10);
    ASSERT_TRUE(out.value);
    EXPECT_EQ(std::get<1>(*out.value), 7);
    // A race does not stop its loser: the long sleep keeps its timer until its own token is
    // cancelled.
    loser.cancel();
    EXPECT_EQ(out.resumed, 1);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

QCoro::Task<void> voidAfter(FakeClock& clock, qint64 ms)
{
    co_await sleepFor(clock, ms, CancelToken());
}

TEST(RaceVoid, VoidTasksRaceToo)
{
    FakeClock clock;
    Outcome<RaceResult<void, int>> out;
    keep(race(voidAfter(clock, 20), valueAfter(clock, 30, 3, CancelToken())), &out);
    // Passes both due times, 20 and 30, in one step; the earlier task still wins and the waiter
    // resumes once.
    clock.advanceMs(40);
    ASSERT_TRUE(out.value);
    EXPECT_EQ(out.value->index(), 0u);
    EXPECT_EQ(out.resumed, 1);
}

TEST(ResultValue, HoldsEitherSide)
{
    Result<int, QString> good(4);
    Result<int, QString> bad(QStringLiteral("refused"));
    EXPECT_TRUE(good.ok());
    EXPECT_EQ(good.value(), 4);
    // The result also converts to bool, false for a failure.
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.failure(), QStringLiteral("refused"));
    EXPECT_NE(good, bad);
}

} // namespace
} // namespace tovanel
