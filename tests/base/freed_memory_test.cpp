#include "base/freed_memory.h"
#include "fake_clock.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

class FreedMemoryTest : public ::testing::Test {
protected:
    FakeClock clock;
    int returns = 0;
    FreedMemory freed { clock, [this] { ++returns; } };
};

// Bursts end many times a minute while readings come and go; the heaps are gone through at most once
// a minute, and the last burst of a minute is never left out.
TEST_F(FreedMemoryTest, GivesBackOnALaterTurnAndAtMostOnceAMinute)
{
    freed.settled();
    EXPECT_EQ(returns, 0) << "never from inside the call";
    clock.advanceMs(0);
    EXPECT_EQ(returns, 1);

    clock.advanceMs(1000);
    freed.settled();
    freed.settled();
    clock.advanceMs(20000);
    freed.settled();
    EXPECT_EQ(clock.pendingTimers(), 1u);
    clock.advanceMs(FreedMemory::spacingMs - 21000 - 1);
    EXPECT_EQ(returns, 1);
    clock.advanceMs(1);
    EXPECT_EQ(returns, 2);

    // Quiet: nothing more is given back, and nothing waits to wake the program.
    clock.advanceMs(10 * FreedMemory::spacingMs);
    EXPECT_EQ(returns, 2);
    EXPECT_EQ(clock.pendingTimers(), 0u);

    // Long after the last return, the next burst's end is served at once.
    freed.settled();
    clock.advanceMs(0);
    EXPECT_EQ(returns, 3);
}

} // namespace
} // namespace tovanel
