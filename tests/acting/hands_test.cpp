/*
 * Tests the queue of Hands without a desktop: acting is replaced by a coroutine that lasts one
 * second of a fake clock, so a job ends only when a test advances that clock. The fixture keeps
 * two lists, acted for jobs that began and reports for jobs whose done callback ran. Comparing
 * them tells a job that was acted from one stopped while it waited.
 */
#include "acting/hands.h"

#include "base/sleep.h"
#include "fake_clock.h"
#include "qt_printing.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// ---- The acting queue -----------------------------------------------------------------------------------

class HandsTest : public ::testing::Test {
protected:
    // The name doubles as the key of the job's only step, so the acting function can read it back
    // from the job it is given.
    Hands::Job job(const QUuid& behavior, const QString& name)
    {
        Hands::Job made;
        made.behavior = behavior;
        made.steps = { Step::press(name) };
        made.done = [this, name](const Hands::Outcome& outcome) { reports.append({ name, outcome }); };
        return made;
    }
    // Acts each job for a second of the fake clock, remembering the generation it began in.
    void startActing()
    {
        // Must be called before the first enqueue of a test, since a job given to idle hands
        // begins at once.
        hands.setActing([this](Hands::Job job, quint64 generation) {
            acted.append({ std::get<PressStep>(job.steps.first().action).keys, generation });
            return aSecond(clock);
        });
    }
    static QCoro::Task<Hands::Outcome> aSecond(FakeClock& clock)
    {
        // Sleeps on a token of its own that nobody cancels, so a stop does not cut the second
        // short.
        co_await sleepFor(clock, 1000, CancelToken());
        co_return Hands::Outcome::done({ Said { QStringLiteral("press"), QStringLiteral("press") } });
    }

    FakeClock clock;
    // Declared after the clock because it takes it when constructed, and members are initialised
    // in the order they are declared.
    Hands hands { nullptr, clock };
    QUuid chat = QUuid::createUuid();
    QUuid mail = QUuid::createUuid();
    QList<std::pair<QString, Hands::Outcome>> reports;
    QList<std::pair<QString, quint64>> acted;
};

TEST_F(HandsTest, AFourthWaitingJobOfABehaviorIsRefused)
{
    startActing();
    // The first is acted at once and no longer waits.
    EXPECT_TRUE(hands.enqueue(job(chat, QStringLiteral("a"))));
    EXPECT_TRUE(hands.running());
    EXPECT_EQ(hands.actingFor(), chat);
    EXPECT_TRUE(hands.enqueue(job(chat, QStringLiteral("b"))));
    EXPECT_TRUE(hands.enqueue(job(chat, QStringLiteral("c"))));
    EXPECT_TRUE(hands.enqueue(job(chat, QStringLiteral("d"))));
    EXPECT_FALSE(hands.enqueue(job(chat, QStringLiteral("e"))));
    // The limit counts for each behavior apart: with b, c and d waiting for chat, e is refused,
    // yet f of mail still gets in.
    EXPECT_TRUE(hands.enqueue(job(mail, QStringLiteral("f"))));
    EXPECT_EQ(hands.waiting(chat), 3);

    // A refused job is never told anything; the others are acted in their order.
    clock.advanceMs(5000);
    // Five accepted jobs of one second each fill the 5000 ms exactly.
    QStringList told;
    for (const auto& [name, outcome] : reports)
        told.append(name);
    EXPECT_EQ(told, QStringList({ "a", "b", "c", "d", "f" }));
    EXPECT_FALSE(hands.running());
}

TEST_F(HandsTest, JobsAreActedOneAtATimeInTheirOrder)
{
    startActing();
    hands.enqueue(job(chat, QStringLiteral("a")));
    hands.enqueue(job(mail, QStringLiteral("b")));
    clock.advanceMs(999);
    EXPECT_TRUE(reports.isEmpty());
    clock.advanceMs(1);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.first().first, QStringLiteral("a"));
    // The millisecond that ends the first job also begins the next, with no further call from the
    // test.
    EXPECT_EQ(hands.actingFor(), mail);
    clock.advanceMs(1000);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports.last().first, QStringLiteral("b"));
    EXPECT_FALSE(hands.running());
    EXPECT_FALSE(hands.actingFor());
}

TEST_F(HandsTest, StoppingABehaviorTakesItsWaitingJobsAndStopsItsActing)
{
    startActing();
    hands.enqueue(job(chat, QStringLiteral("a")));
    hands.enqueue(job(chat, QStringLiteral("b")));
    hands.enqueue(job(mail, QStringLiteral("c")));

    // Another behavior's stop leaves the job being acted alone.
    hands.stop(mail);
    // The generation rises only when the stop concerns the job being acted; here that is a of
    // chat, so stopping mail only removes c.
    EXPECT_EQ(hands.generation(), 0u);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.first().first, QStringLiteral("c"));
    EXPECT_EQ(reports.first().second,
        Hands::Outcome::notDone(
            Said { QStringLiteral("Stopped before it began."), QStringLiteral("Stopped before it began.") }));

    hands.stop(chat);
    EXPECT_EQ(hands.generation(), 1u);
    // Only b is reported at once: a was already being acted and is not told "Stopped before it
    // began."
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports.last().first, QStringLiteral("b"));
    EXPECT_EQ(hands.waiting(chat), 0);

    hands.enqueue(job(mail, QStringLiteral("d")));
    // Without a behavior the stop concerns all of them: it takes the waiting d and raises the
    // generation again, as a is still being acted.
    hands.stop(std::nullopt);
    EXPECT_EQ(hands.generation(), 2u);
    EXPECT_EQ(reports.last().first, QStringLiteral("d"));
    clock.advanceMs(1000);
    // Only a ever began, and it keeps generation 0 from its start, which by now differs from the
    // current 2.
    EXPECT_EQ(acted, (QList<std::pair<QString, quint64>>({ { QStringLiteral("a"), 0u } })));
    EXPECT_FALSE(hands.running());
}

} // namespace
} // namespace tovanel
