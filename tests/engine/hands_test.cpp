/*
 * Checks how a timer picks its delay, when a rule's steps call for a located object, and how the
 * acting queue orders, limits and stops jobs. The queue tests share a fixture whose acting
 * function notes each job and then sleeps one second on a fake clock, so no job ends until a test
 * advances that clock. Jobs queued before an acting function is set just wait, and setting it
 * begins the first. Each ending comes back through the job's `done` callback into `reports`.
 */
#include "identification/hands.h"

#include "base/sleep.h"
#include "fake_clock.h"
#include "rules/rule.h"
#include "reading_fakes.h"

#include <gtest/gtest.h>

#include <set>

namespace tovanel {
namespace {

// ---- Timers ---------------------------------------------------------------------------------------------

TEST(EveryTest, PicksWithinItsRangeAndExactlyItsOnlyValue)
{
    // The parentheses around `Every { 5, 5 }` are needed: without them the macro would take the
    // comma inside the braces as the end of its first argument.
    EXPECT_EQ((Every { 5, 5 }).pick(), 5.0);
    std::set<double> seen;
    for (int i = 0; i < 1000; ++i) {
        const double delay = (Every { 1, 3 }).pick();
        EXPECT_GE(delay, 1.0);
        EXPECT_LE(delay, 3.0);
        seen.insert(delay);
    }
    // Draws from a continuous range almost never repeat, so a thousand of them give nearly a
    // thousand values. A pick of whole seconds would pass the two range checks but give no more
    // than 3 values here.
    EXPECT_GT(seen.size(), 900u);
}

TEST(EveryTest, IsShownAsOneValueOrARange)
{
    EXPECT_EQ((Every { 5, 5 }).shown(), QStringLiteral("every 5 s"));
    EXPECT_EQ((Every { 5, 10 }).shown(), QStringLiteral("every 5 to 10 s"));
    EXPECT_EQ((Every { 0.5, 1.5 }).shown(), QStringLiteral("every 0.5 to 1.5 s"));
}

struct NeedsObjectCase {
    const char* name;
    QList<Step> steps;
    bool needs;
};

class NeedsObjectTest : public ::testing::TestWithParam<NeedsObjectCase> { };

TEST_P(NeedsObjectTest, OnlyAClickOrScrollOnTheObjectSeenNeedsOne)
{
    Rule rule;
    rule.steps = GetParam().steps;
    EXPECT_EQ(rule.needsObject(), GetParam().needs);
}

// One step on the object is enough: "click_it" starts with a key press and still needs one. A
// click that names its own target, such as "OK", does not.
INSTANTIATE_TEST_SUITE_P(Steps, NeedsObjectTest,
    ::testing::Values(NeedsObjectCase { "no_steps", {}, false },
        NeedsObjectCase {
            "presses_and_waits", { Step::press(QStringLiteral("cmd+r")), Step::wait(2) }, false },
        NeedsObjectCase { "typing", { Step::type(QStringLiteral("hello")) }, false },
        NeedsObjectCase {
            "click_it", { Step::press(QStringLiteral("a")), Step::click(Step::Click::left) }, true },
        NeedsObjectCase { "double_click_it", { Step::click(Step::Click::double_) }, true },
        NeedsObjectCase {
            "click_a_target", { Step::click(Step::Click::right, QStringLiteral("OK")) }, false },
        NeedsObjectCase { "scroll_over_it", { Step::scroll(false, false) }, true },
        NeedsObjectCase { "scroll_over_the_area", { Step::scroll(true, true) }, false }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The acting queue -----------------------------------------------------------------------------------

class HandsTest : public ::testing::Test {
protected:
    Hands::Job job(const QUuid& behavior, const QString& name)
    {
        Hands::Job made;
        made.behavior = behavior;
        // The name serves as the keys of the single step, so `acted` can tell jobs apart by
        // reading that step back. The acting function relies on the first step being a press.
        made.steps = { Step::press(name) };
        made.done = [this, name](const Hands::Outcome& outcome) { reports.append({ name, outcome }); };
        return made;
    }
    // Acts each job for a second of the fake clock, remembering the generation it began in.
    void startActing()
    {
        hands.setActing([this](Hands::Job job, quint64 generation) {
            acted.append({ std::get<PressStep>(job.steps.first().action).keys, generation });
            return aSecond(clock);
        });
    }
    static QCoro::Task<Hands::Outcome> aSecond(FakeClock& clock)
    {
        co_await sleepFor(clock, 1000, CancelToken());
        co_return Hands::Outcome::done({ Said { QStringLiteral("press"), QStringLiteral("press") } });
    }

    // Declared before `hands` so that it is destroyed after it: a job still asleep holds a
    // reference to this clock.
    FakeClock clock;
    Hands hands { nullptr };
    QUuid chat = QUuid::createUuid();
    QUuid mail = QUuid::createUuid();
    QList<std::pair<QString, Hands::Outcome>> reports;
    QList<std::pair<QString, quint64>> acted;
};

TEST_F(HandsTest, AFourthWaitingJobOfABehaviorIsRefused)
{
    EXPECT_TRUE(hands.enqueue(job(chat, QStringLiteral("a"))));
    EXPECT_TRUE(hands.enqueue(job(chat, QStringLiteral("b"))));
    EXPECT_TRUE(hands.enqueue(job(chat, QStringLiteral("c"))));
    EXPECT_FALSE(hands.enqueue(job(chat, QStringLiteral("d"))));
    EXPECT_TRUE(hands.enqueue(job(mail, QStringLiteral("e"))));
    EXPECT_EQ(hands.waiting(chat), 3);
    EXPECT_FALSE(hands.running());

    // The one being acted no longer waits.
    startActing();
    // Setting the acting function takes up "a" without the clock moving. The waiting count drops
    // from 3 to 2, which frees the place "f" then gets.
    EXPECT_TRUE(hands.running());
    EXPECT_EQ(hands.actingFor(), chat);
    EXPECT_EQ(hands.waiting(chat), 2);
    EXPECT_TRUE(hands.enqueue(job(chat, QStringLiteral("f"))));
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
    // The next job begins in the same advance that ends the one before it, so "b" runs from 1000
    // to 2000 ms.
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
    // The generation counts stops that hit the job being acted. That job is chat's, so it stays 0,
    // while mail's waiting job is taken out and reported at once, without the clock moving.
    EXPECT_EQ(hands.generation(), 0u);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.first().first, QStringLiteral("c"));
    EXPECT_EQ(reports.first().second,
        Hands::Outcome::notDone(
            Said { QStringLiteral("Stopped before it began."), QStringLiteral("Stopped before it began.") }));

    // This stop does both things: "b" is reported as never begun, and the generation goes from 0
    // to 1 because "a" is being acted. "a" itself is not reported yet.
    hands.stop(chat);
    EXPECT_EQ(hands.generation(), 1u);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports.last().first, QStringLiteral("b"));
    EXPECT_EQ(hands.waiting(chat), 0);

    // "a" is still asleep, so "d" can only wait. A stop without a behavior reaches the jobs of
    // both, and raises the generation again.
    hands.enqueue(job(mail, QStringLiteral("d")));
    hands.stop(std::nullopt);
    EXPECT_EQ(hands.generation(), 2u);
    EXPECT_EQ(reports.last().first, QStringLiteral("d"));
    clock.advanceMs(1000);
    EXPECT_EQ(acted, (QList<std::pair<QString, quint64>>({ { QStringLiteral("a"), 0u } })));
    EXPECT_FALSE(hands.running());
}

} // namespace
} // namespace tovanel
