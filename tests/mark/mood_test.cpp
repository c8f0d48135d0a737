#include "ui/main/mark.h"
#include "ui/main/mood.h"

#include "fake_clock.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace tovanel {
namespace {

constexpr qint64 frameMs = 1000 / 30 + 1;

// A mood on a clock that stands still until the test moves it, with random numbers the test
// chooses (0.99 once the chosen ones run out: no flash, the last free dot).
class MoodTest : public ::testing::Test {
protected:
    MoodTest()
        : mood(clock, [this] {
            if (numbers.empty())
                return 0.99;
            const double next = numbers.front();
            numbers.pop_front();
            return next;
        })
    {
        mood.setOnShellFrame([this](const Mood::Levels& levels) { shells.push_back(levels); });
        view = mood.addView([this] { return seen; });
    }

    // Moves time on, a millisecond at a time, until the animation has taken `count` steps; while no
    // timer runs, by as long as that many frames would take.
    void frames(int count)
    {
        if (!mood.running()) {
            clock.advanceMs(count * frameMs);
            return;
        }
        for (int i = 0; i < count; ++i) {
            const double before = mood.clock();
            while (mood.clock() == before)
                clock.advanceMs(1);
        }
    }

    FakeClock clock;
    std::deque<double> numbers;
    Mood mood;
    std::vector<Mood::Levels> shells;
    // Whether the one view of the mark is on screen.
    bool seen = true;
    int view = 0;
};

struct BreathPoint {
    double t = 0;
    double level = 0;
};

class BreathTest : public ::testing::TestWithParam<BreathPoint> { };

TEST_P(BreathTest, FollowsTheCycle)
{
    EXPECT_NEAR(Mood::breath(GetParam().t), GetParam().level, 1e-9) << "at " << GetParam().t;
}

INSTANTIATE_TEST_SUITE_P(Cycle, BreathTest,
    ::testing::Values(BreathPoint { 0, 0.28 }, BreathPoint { 1.75, 0.64 }, BreathPoint { 3.5, 1 },
        BreathPoint { 4, 1 }, BreathPoint { 4.25, 1 }, BreathPoint { 5.25, 0.46 },
        // The fall eases into the floor: three quarters of it in its first half.
        BreathPoint { 6.2499999, 0.28 }, BreathPoint { 6.25, 0.28 }, BreathPoint { 6.5, 0.28 },
        BreathPoint { 6.75, 0.28 }, BreathPoint { 6.75 + 3.5, 1 }, BreathPoint { 6.75 * 3 + 5.25, 0.46 }));

TEST_F(MoodTest, NothingRunsBeforeItIsConfigured)
{
    frames(60);
    EXPECT_FALSE(mood.running());
    EXPECT_EQ(mood.levels(), Mark::full());
    EXPECT_TRUE(shells.empty());
}

// Breathing: all nine dots at the breath of the animation time, the time moving by one fixed step
// per frame; the shell hears the levels eight times a second.
TEST_F(MoodTest, BreathesAtTheFrameAndShellRates)
{
    mood.configure(true, false);
    EXPECT_TRUE(mood.running());
    frames(30);
    EXPECT_NEAR(mood.clock(), 1.0, 1e-9);
    EXPECT_EQ(mood.levels(), Mood::Levels(9, Mood::breath(mood.clock())));
    EXPECT_EQ(shells.size(), 8u);
    // The shell hears the levels of the frame just before it (or of the same moment).
    EXPECT_NEAR(shells.back().at(0), mood.levels().at(0), 0.72 / 3.5 / 30 + 1e-9);

    // Holding at the top (3.5 s to 4.25 s), the levels stay equal and nobody is told.
    frames(76);
    ASSERT_NEAR(mood.clock(), 106.0 / 30, 1e-9);
    QSignalSpy changed(&mood, &Mood::levelsChanged);
    frames(21);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(mood.levels(), Mark::full());
    frames(1);
    EXPECT_EQ(changed.count(), 1);
}

// The frames of a breath's hold and rest keep the levels, and do not wake the program; yet at every
// frame's moment, over two whole breaths, the time and the levels are those of drawing every frame,
// and so they are when dancing begins in the middle of a hold.
TEST_F(MoodTest, HoldAndRestPassWithoutWakingYetKeepTheirTime)
{
    // No tray: only frames set timers.
    mood.setOnShellFrame({});
    mood.configure(true, false);
    const std::size_t timers = clock.timersSet();
    const auto due = [](int frame) { return std::llround(frame * 1000.0 / 30); };
    double time = 0;
    constexpr int breaths = 405;
    for (int frame = 1; frame <= breaths; ++frame) {
        clock.advanceMs(due(frame) - clock.monotonicMs());
        time += Mood::frameSeconds;
        ASSERT_EQ(mood.clock(), time) << "frame " << frame;
        ASSERT_EQ(mood.levels(), Mood::Levels(9, Mood::breath(time))) << "frame " << frame;
    }
    // About a fifth of a breath holds or rests.
    EXPECT_LT(clock.timersSet() - timers, std::size_t(breaths * 0.85));
    EXPECT_GT(clock.timersSet() - timers, std::size_t(breaths * 0.75));

    // Into the next hold, and dancing begins halfway through a frame passed over.
    int frame = breaths;
    while (Mood::breath(time) < 1) {
        ++frame;
        time += Mood::frameSeconds;
    }
    for (int i = 0; i < 10; ++i) {
        ++frame;
        time += Mood::frameSeconds;
    }
    clock.advanceMs(due(frame) + 10 - clock.monotonicMs());
    EXPECT_EQ(mood.clock(), time);
    EXPECT_EQ(mood.levels(), Mark::full());
    mood.setDancing(true);
    EXPECT_EQ(mood.clock(), time);
    EXPECT_EQ(mood.levels(), Mood::Levels(9, Mood::floor));
}

// With no view of the mark on screen (the window hidden to the tray or minimised) no frame is
// drawn: the animation moves on in the shell's steps, which is all the icons show, and the frames
// come back once a view is seen again.
TEST_F(MoodTest, FramesOnlyWhileAViewIsSeen)
{
    mood.configure(true, false);
    ASSERT_TRUE(mood.drawingFrames());
    seen = false;
    mood.lookAtViews();
    EXPECT_FALSE(mood.drawingFrames());
    QSignalSpy changed(&mood, &Mood::levelsChanged);
    const double before = mood.clock();
    const size_t shellsBefore = shells.size();
    clock.advanceMs(1000);
    EXPECT_EQ(shells.size() - shellsBefore, 8u);
    EXPECT_NEAR(mood.clock() - before, 1.0, 1e-9);
    EXPECT_LE(changed.count(), 8);
    EXPECT_EQ(mood.levels(), Mood::Levels(9, Mood::breath(mood.clock())));

    seen = true;
    mood.lookAtViews();
    EXPECT_TRUE(mood.drawingFrames());
    frames(30);
    EXPECT_TRUE(mood.running());

    // A view that goes takes its say with it, once the event loop turns.
    mood.removeView(view);
    QCoreApplication::processEvents();
    EXPECT_FALSE(mood.drawingFrames());
    EXPECT_TRUE(mood.running());
}

// Without a tray's icon and with no view seen (a desktop without a tray, the window minimised or
// covered) no timer runs at all, and the animation stands still; a view seen again, or a tray's
// icon, starts what it needs.
TEST_F(MoodTest, NothingWakesWithoutATrayAndNoViewInSight)
{
    mood.setOnShellFrame(nullptr);
    mood.configure(true, false);
    ASSERT_TRUE(mood.drawingFrames());
    EXPECT_FALSE(mood.drawingShellFrames());
    frames(15);
    const double before = mood.clock();

    seen = false;
    mood.lookAtViews();
    EXPECT_EQ(clock.pendingTimers(), 0u);
    const std::size_t timers = clock.timersSet();
    clock.advanceMs(60'000);
    EXPECT_EQ(clock.timersSet(), timers);
    EXPECT_EQ(mood.clock(), before);
    // Dancing changes the levels at once, and still wakes nothing.
    mood.setDancing(true);
    EXPECT_EQ(mood.levels(), Mood::Levels(9, Mood::floor));
    EXPECT_EQ(clock.pendingTimers(), 0u);
    mood.setDancing(false);

    // Seen again: the frames go on from where they stood.
    seen = true;
    mood.lookAtViews();
    EXPECT_TRUE(mood.drawingFrames());
    frames(1);
    EXPECT_NEAR(mood.clock(), before + Mood::frameSeconds, 1e-9);

    // A tray's icon that comes while no view is seen has the shell frames move the animation on.
    seen = false;
    mood.lookAtViews();
    mood.setOnShellFrame([this](const Mood::Levels& levels) { shells.push_back(levels); });
    EXPECT_TRUE(mood.drawingShellFrames());
    EXPECT_FALSE(mood.drawingFrames());
    clock.advanceMs(1000);
    EXPECT_EQ(shells.size(), 8u);
}

// The clock keeps its place when the animation stops and starts again.
TEST_F(MoodTest, BreathingResumesWhereItWas)
{
    mood.configure(true, false);
    frames(45);
    mood.configure(false, false);
    frames(90);
    mood.configure(true, false);
    frames(1);
    EXPECT_NEAR(mood.clock(), 46.0 / 30, 1e-9);
}

// Switching the animation off stops both timers and tells the shell once, with all nine full.
TEST_F(MoodTest, AnimationOffIsOneFullShellFrame)
{
    mood.configure(true, false);
    frames(10);
    shells.clear();
    mood.configure(false, false);
    EXPECT_FALSE(mood.running());
    EXPECT_EQ(clock.pendingTimers(), 0u);
    ASSERT_EQ(shells.size(), 1u);
    EXPECT_EQ(shells.front(), Mark::full());
    EXPECT_EQ(mood.levels(), Mark::full());
    frames(60);
    EXPECT_EQ(shells.size(), 1u);

    // Dancing while off shows nothing: the dots drop and come back at once, one full shell frame.
    mood.setDancing(true);
    EXPECT_EQ(mood.levels(), Mark::full());
    ASSERT_EQ(shells.size(), 2u);
    EXPECT_EQ(shells.back(), Mark::full());
    EXPECT_FALSE(mood.running());
}

TEST_F(MoodTest, ConfiguringAgainKeepsOrRestarts)
{
    mood.configure(true, true);
    frames(2);
    ASSERT_EQ(mood.shades().size(), 1u);
    const std::size_t timers = clock.pendingTimers();
    mood.configure(true, true);
    EXPECT_EQ(mood.shades().size(), 1u);
    EXPECT_EQ(clock.pendingTimers(), timers);

    mood.configure(true, false);
    EXPECT_TRUE(mood.shades().empty());
    EXPECT_TRUE(mood.running());
    EXPECT_EQ(clock.pendingTimers(), 2u);
}

// Keeping awake: a new dot starts to dim every 1.2 s, falls in a straight line to the floor over
// 1.8 s and is back at full; never more than two at a time, never one already dimming.
TEST_F(MoodTest, ShadesOneDotAfterAnother)
{
    numbers = { 0.0, 0.0 };
    mood.configure(true, true);
    frames(1);
    const double began = mood.clock();
    ASSERT_EQ(mood.shades(), QList<Mood::Shade>({ { 0, began } }));
    EXPECT_EQ(mood.levels(), Mark::full());

    frames(27); // began + 0.9
    EXPECT_NEAR(mood.levels().at(0), 0.64, 1e-9);
    for (int dot = 1; dot < 9; ++dot)
        EXPECT_EQ(mood.levels().at(dot), 1.0);

    frames(9); // began + 1.2: the second dot is the first free one
    ASSERT_EQ(mood.shades().size(), 2u);
    EXPECT_EQ(mood.shades().at(1).dot, 1);
    EXPECT_NEAR(mood.levels().at(0), 1 - 0.72 * 1.2 / 1.8, 1e-9);

    frames(17); // began + 1.7667
    EXPECT_NEAR(mood.levels().at(0), 1 - 0.72 * (53.0 / 30) / 1.8, 1e-9);
    frames(1); // began + 1.8: back to full, the second still dimming
    EXPECT_EQ(mood.levels().at(0), 1.0);
    EXPECT_LT(mood.levels().at(1), 1.0);
    ASSERT_EQ(mood.shades().size(), 1u);

    // Over a long stretch at most two dim together.
    for (int frame = 0; frame < 600; ++frame) {
        frames(1);
        ASSERT_LE(mood.shades().size(), 2u);
        int dim = 0;
        for (double level : mood.levels())
            dim += level < 1 ? 1 : 0;
        ASSERT_LE(dim, 2);
    }
}

// Dancing: every dot drops to the floor at once, a flash sets one dot to full, and it is back at
// the floor 0.9 s later; the floor holds.
TEST_F(MoodTest, DancesWithFlashesThatFade)
{
    mood.configure(true, false);
    frames(60);
    mood.setDancing(true);
    EXPECT_EQ(mood.levels(), Mood::Levels(9, 0.28));

    numbers = { 0.19, 0.5 }; // a flash (below 6 × 1/30), on dot 4
    frames(1);
    Mood::Levels flashed(9, 0.28);
    flashed[4] = 1;
    EXPECT_EQ(mood.levels(), flashed);

    frames(13);
    EXPECT_NEAR(mood.levels().at(4), 1 - 0.72 * 13 / 27, 1e-9);
    frames(14); // 0.9 s after the flash
    EXPECT_NEAR(mood.levels().at(4), 0.28, 1e-9);
    frames(30);
    EXPECT_EQ(mood.levels(), Mood::Levels(9, 0.28));

    // 0.2 or more is no flash.
    numbers = { 0.2, 0.0 };
    frames(1);
    EXPECT_EQ(mood.levels(), Mood::Levels(9, 0.28));
}

TEST_F(MoodTest, DancingOutranksKeepingAwake)
{
    mood.configure(true, true);
    frames(40);
    mood.setDancing(true);
    numbers = { 0.99 };
    frames(1);
    EXPECT_EQ(mood.levels(), Mood::Levels(9, 0.28));
}

// When dancing stops, the next frame shows what the other state would have shown by now.
TEST_F(MoodTest, AfterDancingComesTheStateBeneath)
{
    mood.configure(true, false);
    mood.setDancing(true);
    frames(40);
    mood.setDancing(false);
    frames(1);
    for (double level : mood.levels())
        EXPECT_NEAR(level, Mood::breath(41.0 / 30), 1e-9);
}

TEST_F(MoodTest, AfterDancingComeTheShadesStillDimming)
{
    numbers = { 0.0 };
    mood.configure(true, true);
    frames(20); // dot 0 began to dim at the first frame
    mood.setDancing(true);
    frames(10);
    mood.setDancing(false);
    frames(1);
    Mood::Levels expected = Mark::full();
    expected[0] = 1 - 0.72 * (30.0 / 30) / 1.8;
    ASSERT_EQ(mood.levels().size(), 9);
    for (int dot = 0; dot < 9; ++dot)
        EXPECT_NEAR(mood.levels().at(dot), expected.at(dot), 1e-9) << "dot " << dot;
}

// A source of random numbers that returns 1 picks the last dot rather than one past the end.
TEST_F(MoodTest, ARandomOneStaysInside)
{
    mood.configure(true, false);
    mood.setDancing(true);
    numbers = { 0.0, 1.0 };
    frames(1);
    EXPECT_EQ(mood.levels().at(8), 1.0);
}

// Due times are counted from the start, so ten seconds are exactly 300 frames and 80 shell frames
// although a frame is no whole number of milliseconds.
TEST_F(MoodTest, FrameTimesDoNotDrift)
{
    mood.configure(true, false);
    clock.advanceMs(10000);
    EXPECT_NEAR(mood.clock(), 10.0, 1e-9);
    EXPECT_EQ(shells.size(), 80u);
}

} // namespace
} // namespace tovanel
