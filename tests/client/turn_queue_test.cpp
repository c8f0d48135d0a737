/*
 * Checks who gets the next turn at a model server, first as a pure choice among turns at a given
 * time, then through the queue with coroutines that wait. User turns go before behaviour turns, by
 * their number; overdue behaviours go by deadline, the rest by share. An acquire takes a place
 * under a key, and the place stays taken until a release for the same key, which also lets waiters
 * in. A changed limit therefore reaches those already waiting at the next release.
 */
#include "compute/turn_queue.h"
#include "detached_run.h"
#include "fake_clock.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// The table's deadlines and the fake clock both start from this moment, so no result depends on
// the real time.
const QDateTime now(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

// Negative seconds make a turn that is already overdue.
Turn behaviorDue(int secondsFromNow, double share)
{
    return Turn::deadline(now.addSecs(secondsFromNow), share);
}

struct ChoiceCase {
    const char* name;
    std::vector<Turn> turns;
    // The index into turns of the one expected to go next.
    qsizetype chosen;
};

class Choice : public ::testing::TestWithParam<ChoiceCase> { };

TEST_P(Choice, next)
{
    QList<const Turn*> turns;
    // Taken by reference, because the pointers must lead into the test parameter; a copy would be
    // gone after each round.
    for (const Turn& turn : GetParam().turns)
        turns.append(&turn);
    EXPECT_EQ(TurnQueue::next(turns, now), GetParam().chosen);
}

// A user goes first even against a behaviour ten seconds overdue, and a deadline equal to now
// already counts as overdue. Shares of 0.5004 and 0.5 are close enough to be equal, so the
// deadline in 5 seconds beats the one in 10. On a full tie the lowest index wins, which keeps the
// order of the list.
INSTANTIATE_TEST_SUITE_P(Table, Choice,
    ::testing::Values(ChoiceCase { "smallerUserNumber", { Turn::user(7), Turn::user(5), Turn::user(6) }, 1 },
        ChoiceCase { "userBeforeBehaviors", { behaviorDue(-10, 1), behaviorDue(5, 0.9), Turn::user(9) }, 2 },
        ChoiceCase { "overdueByEarliestDeadline", { behaviorDue(-1, 0.9), behaviorDue(-5, 0.1) }, 1 },
        ChoiceCase { "deadlineNowIsOverdue", { behaviorDue(10, 0.9), behaviorDue(0, 0.1) }, 1 },
        ChoiceCase { "overdueBeforeLargerShare", { behaviorDue(10, 0.9), behaviorDue(-1, 0.1) }, 1 },
        ChoiceCase { "largerShare", { behaviorDue(5, 0.5), behaviorDue(10, 0.6) }, 1 },
        ChoiceCase { "closeSharesByDeadline", { behaviorDue(10, 0.5004), behaviorDue(5, 0.5) }, 1 },
        ChoiceCase {
            "tiesKeepTheFirst", { behaviorDue(5, 0.5), behaviorDue(5, 0.5), behaviorDue(5, 0.5) }, 0 },
        ChoiceCase { "userTiesKeepTheFirst", { Turn::user(3), Turn::user(3) }, 0 }),
    [](const auto& info) { return info.param.name; });

TEST(Choice, standingsAreAskedAfresh)
{
    QDateTime deadline = now.addSecs(60);
    // The standing is a callback, not a stored value. At first the share of 0.9 wins over 0.1;
    // once the deadline has passed, the same turn object is overdue and goes first.
    const Turn moving = Turn::behavior([&deadline] { return Turn::Standing { deadline, 0.1 }; });
    const Turn other = behaviorDue(30, 0.9);
    EXPECT_EQ(TurnQueue::next({ &other, &moving }, now), 0);
    deadline = now.addSecs(-1);
    EXPECT_EQ(TurnQueue::next({ &other, &moving }, now), 1);
}

class Queue : public ::testing::Test {
protected:
    // Starts an acquire that records, by its label, when it got its turn or was let go.
    void start(const QString& label, Turn turn, CancelToken cancel = CancelToken())
    {
        // The coroutine gets everything as parameters and captures nothing: parameters live in its
        // frame, while captures would die with the lambda object, before a waiting acquire
        // resumes. The queue and the log are references to the fixture's members.
        testing::runDetached(
            [](TurnQueue& queue, std::function<int()> limit, QString label, Turn turn, CancelToken cancel,
                QStringList& log) -> QCoro::Task<void> {
                // Nothing here gives the place back; the tests call release themselves.
                const bool granted = co_await queue.acquire("host:1", limit, std::move(turn), cancel);
                log.append(granted ? label : label + "-dropped");
            }(
                                      queue, [this] { return limit; }, label, std::move(turn), cancel, log));
    }

    // Declared before the queue, which is built from it.
    FakeClock clock { now };
    TurnQueue queue { clock };
    int limit = 1;
    QStringList log;
};

TEST_F(Queue, secondWaitsForTheFirst)
{
    start("a", Turn::user(1));
    start("b", Turn::user(2));
    EXPECT_EQ(log, QStringList { "a" });
    EXPECT_EQ(queue.waitingCount(), 1);
    queue.release("host:1", limit);
    EXPECT_EQ(log, (QStringList { "a", "b" }));
    EXPECT_EQ(queue.runningCount("host:1"), 1);
}

TEST_F(Queue, usersInNumberOrder)
{
    limit = 2;
    start("r1", Turn::user(1));
    start("r2", Turn::user(2));
    start("7", Turn::user(7));
    start("5", Turn::user(5));
    start("6", Turn::user(6));
    // r1 and r2 fill both places, so the others wait; each release then frees one place and the
    // lowest number takes it, whatever the order of arrival.
    for (int i = 0; i < 3; ++i)
        queue.release("host:1", limit);
    EXPECT_EQ(log, (QStringList { "r1", "r2", "5", "6", "7" }));
}

TEST_F(Queue, cancelledWaiterLeavesAndAGrantedOneStays)
{
    start("a", Turn::user(1));
    CancelToken b;
    start("b", Turn::user(2), b);
    // Cancelling a waiter resumes it at once with false and takes it out of the queue.
    b.cancel();
    EXPECT_EQ(log, (QStringList { "a", "b-dropped" }));
    EXPECT_EQ(queue.waitingCount(), 0);

    CancelToken c;
    start("c", Turn::user(3), c);
    queue.release("host:1", limit);
    // Too late to matter: c already has its turn, and keeps its place until it is released.
    c.cancel();
    EXPECT_EQ(log, (QStringList { "a", "b-dropped", "c" }));
    EXPECT_EQ(queue.runningCount("host:1"), 1);
}

TEST_F(Queue, raisedLimitWaitsForTheNextRelease)
{
    start("a", Turn::user(1));
    start("b", Turn::user(2));
    start("c", Turn::user(3));
    limit = 3;
    EXPECT_EQ(log, QStringList { "a" });
    // One release fills all the places now free, not just the one given back: with a limit of 3, b
    // and c both enter.
    queue.release("host:1", limit);
    EXPECT_EQ(log, (QStringList { "a", "b", "c" }));
}

TEST_F(Queue, loweredLimitHoldsWaitersBack)
{
    limit = 3;
    start("a", Turn::user(1));
    start("b", Turn::user(2));
    start("c", Turn::user(3));
    start("d", Turn::user(4));
    // Three still run under a limit of 1. Two releases leave one running, which is still the full
    // limit, so d enters only after the third.
    limit = 1;
    queue.release("host:1", limit);
    queue.release("host:1", limit);
    EXPECT_EQ(log, (QStringList { "a", "b", "c" }));
    queue.release("host:1", limit);
    EXPECT_EQ(log, (QStringList { "a", "b", "c", "d" }));
}

TEST_F(Queue, newcomerJoinsExistingWaiters)
{
    start("a", Turn::user(1));
    start("b", Turn::user(5));
    limit = 2;
    // One place is free under the new limit, but as b is already waiting, c queues up too. The
    // release then lets both in, user 2 before user 5.
    start("c", Turn::user(2));
    EXPECT_EQ(log, QStringList { "a" });
    queue.release("host:1", limit);
    EXPECT_EQ(log, (QStringList { "a", "c", "b" }));
}

} // namespace
} // namespace tovanel
