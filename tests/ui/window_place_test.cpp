#include "ui/window_drag.h"
#include "ui/window_frames.h"

#include <QApplication>
#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

struct PlaceCase {
    const char* name;
    QRect frame;
    QList<QRect> screens;
    QRect placed;
};

class OnScreen : public ::testing::TestWithParam<PlaceCase> { };

TEST_P(OnScreen, PutsASavedFrameWhereTheUserCanReachIt)
{
    EXPECT_EQ(WindowFrames::onScreen(GetParam().frame, GetParam().screens), GetParam().placed);
}

const QRect full { 0, 0, 1920, 1080 };
const QRect right { 1920, 0, 1280, 1024 };

INSTANTIATE_TEST_SUITE_P(Frames, OnScreen,
    ::testing::Values(PlaceCase { "inside", { 100, 100, 1216, 800 }, { full }, { 100, 100, 1216, 800 } },
        // Saved while glued to the pointer: 400 pixels below the screen's foot.
        PlaceCase { "below", { 300, 1480, 1216, 800 }, { full }, { 300, 280, 1216, 800 } },
        PlaceCase { "partlyLeft", { -200, 50, 1216, 800 }, { full }, { 0, 50, 1216, 800 } },
        // The second screen was unplugged.
        PlaceCase { "goneScreen", { 2100, 100, 1216, 800 }, { full }, { 704, 100, 1216, 800 } },
        PlaceCase { "onSecond", { 2100, 100, 1000, 800 }, { full, right }, { 2100, 100, 1000, 800 } },
        PlaceCase { "acrossBoth", { 1800, 100, 1000, 800 }, { full, right }, { 1920, 100, 1000, 800 } },
        PlaceCase { "tooLarge", { 100, 50, 2400, 1400 }, { full }, { 0, 0, 2400, 1400 } },
        PlaceCase { "noScreens", { 5000, 5000, 100, 100 }, {}, { 5000, 5000, 100, 100 } }),
    [](const auto& info) { return std::string(info.param.name); });

// A click without a drag hands nothing to the window manager: the press waits, is spent by small
// moves, and ends with the release.
TEST(WindowDragTest, AClickWithoutADragStartsNothing)
{
    QWidget window;
    WindowDrag drag;
    drag.press(&window, QPoint(100, 100));
    EXPECT_TRUE(drag.waiting());
    EXPECT_TRUE(drag.moved(QPoint(101, 100), Qt::LeftButton));
    EXPECT_TRUE(drag.waiting());
    EXPECT_TRUE(drag.released());
    EXPECT_FALSE(drag.waiting());
    EXPECT_FALSE(drag.moved(QPoint(300, 300), Qt::LeftButton));
    EXPECT_FALSE(drag.released());

    // The button came up where the window did not see it: the press is dropped, not started.
    drag.press(&window, QPoint(100, 100));
    EXPECT_TRUE(drag.moved(QPoint(200, 200), Qt::NoButton));
    EXPECT_FALSE(drag.waiting());

    // A real drag is handed over once, past the drag distance.
    drag.press(&window, QPoint(100, 100));
    EXPECT_TRUE(drag.moved(QPoint(100 + QApplication::startDragDistance() + 1, 100), Qt::LeftButton));
    EXPECT_FALSE(drag.waiting());
}

} // namespace
} // namespace tovanel
