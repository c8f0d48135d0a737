/*
 * Checks a layer that gathers calls due at the same moment onto one timer of the clock beneath it.
 * Tests ask for calls at absolute times, advance the fake clock, and compare the order recorded in
 * ran as well as the number of timers left beneath.
 */
#include "base/shared_wakeups.h"
#include "fake_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace tovanel {
namespace {

class SharedWakeupsTest : public ::testing::Test {
protected:
    // Declared before wakeups, which refers to it, so it is built first and destroyed last.
    FakeClock beneath;
    SharedWakeups wakeups { beneath };
    std::vector<int> ran;
};

TEST_F(SharedWakeupsTest, CallsDueTogetherShareOneTimerAndRunInTheOrderAsked)
{
    wakeups.callAt(1000, [this] { ran.push_back(1); });
    wakeups.callAt(500, [this] { ran.push_back(0); });
    wakeups.callAt(1000, [this] { ran.push_back(2); });
    wakeups.callAt(1000, [this] { ran.push_back(3); });
    // Four calls but two moments, 500 and 1000, hence two timers.
    EXPECT_EQ(beneath.pendingTimers(), 2u);

    beneath.advanceMs(999);
    EXPECT_EQ(ran, (std::vector<int> { 0 }));
    beneath.advanceMs(1);
    EXPECT_EQ(ran, (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ(beneath.pendingTimers(), 0u);
}

TEST_F(SharedWakeupsTest, ACallCancelledBeforeItsTurnNeverRunsEvenFromInsideItsMoment)
{
    // Declared ahead because the first call captures it by reference and reads it when it runs,
    // after it has been set.
    Clock::TimerId third = 0;
    wakeups.callAt(1000, [&] {
        ran.push_back(1);
        // As a loop that ends another loop sleeping until the same moment.
        wakeups.cancelTimer(third);
    });
    const Clock::TimerId second = wakeups.callAt(1000, [this] { ran.push_back(2); });
    third = wakeups.callAt(1000, [this] { ran.push_back(3); });
    wakeups.cancelTimer(second);
    // Two calls remain for that moment, so its timer stays.
    EXPECT_EQ(beneath.pendingTimers(), 1u);

    beneath.advanceMs(1000);
    EXPECT_EQ(ran, (std::vector<int> { 1 }));

    // Cancelling every call of a moment lets go of its timer beneath.
    const Clock::TimerId alone = wakeups.callAt(2000, [this] { ran.push_back(4); });
    wakeups.cancelTimer(alone);
    EXPECT_EQ(beneath.pendingTimers(), 0u);
    // Ids that fired or never existed are ignored.
    wakeups.cancelTimer(alone);
    wakeups.cancelTimer(12345);
    beneath.advanceMs(2000);
    EXPECT_EQ(ran, (std::vector<int> { 1 }));
}

TEST_F(SharedWakeupsTest, ACallAskedForThePresentRunsAfterTheCallThatAskedNeverInsideIt)
{
    wakeups.callAt(1000, [this] {
        ran.push_back(1);
        wakeups.callAt(wakeups.monotonicMs(), [this] { ran.push_back(3); });
        ran.push_back(2);
    });
    beneath.advanceMs(1000);
    // Gives the call asked for during the first one its turn without letting time pass.
    beneath.advanceMs(0);
    EXPECT_EQ(ran, (std::vector<int> { 1, 2, 3 }));
}

} // namespace
} // namespace tovanel
