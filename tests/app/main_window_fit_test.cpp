// How the main window's frame follows the room the main view needs: widened on its screen, and
// given back the width it was widened by once that room is no longer needed.
#include "app/main_window_controller.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tovanel {

// GoogleTest finds this printer by argument-dependent lookup, so it stands in tovanel and not in
// the unnamed namespace below, where the lookup would miss it.
void PrintTo(const MainWindowController::Fitted& fitted, std::ostream* out)
{
    const auto rect = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
            + std::to_string(r.height());
    };
    *out << rect(fitted.frame);
    // The remembered widening is printed too, since two results can share a frame and differ only
    // in it.
    if (fitted.widening)
        *out << " (widened from " << rect(fitted.widening->before) << " to " << rect(fitted.widening->after)
             << ")";
}

namespace {

using Widening = MainWindowController::Widening;
using Fitted = MainWindowController::Fitted;

// A 1920-pixel screen without a panel.
const QRect screen(0, 0, 1920, 1080);

struct FitCase {
    const char* name;
    QRect frame;
    // The width the main view needs. A frame at least this wide stays as it is when no widening is
    // remembered: 1100 against 1216.
    int width;
    // What an earlier call remembered; empty when the window was not widened before.
    std::optional<Widening> given;
    Fitted fitted;
};

class RefitTest : public ::testing::TestWithParam<FitCase> { };

TEST_P(RefitTest, KeepsTheWindowOnItsScreenAndGivesTheWidthBack)
{
    const FitCase& c = GetParam();
    // Fitted is compared whole, so a right frame with a wrong or forgotten widening still fails.
    EXPECT_EQ(MainWindowController::refit(c.frame, c.width, screen, c.given), c.fitted);
}

// Ends at 1516, and at 1775 once widened to 1475, so it can grow without moving its left edge.
const QRect middle(300, 100, 1216, 800);
// The participants column opened in German at x 520: 1475 would end at 1995, past the edge.
const QRect atRight(520, 100, 1216, 800);
// The right edge sits on the screen's: 1920 - 1475 = 445.
const QRect widenedAtRight(445, 100, 1475, 800);

// A remembered widening counts only while the frame still has the widened size: 1475 wide at
// another place gives back 1216, but 1600 was chosen by the user and stays. Widening again keeps
// the first "before", so 1216 and not 1475 is given back later; the new left edge is 1920 - 1600 =
// 320.
INSTANTIATE_TEST_SUITE_P(Frames, RefitTest,
    ::testing::Values(FitCase { "WideEnoughStays", middle, 1100, std::nullopt, { middle, std::nullopt } },
        FitCase { "NarrowerKeepsItsLeftEdge", middle, 1475, std::nullopt,
            { QRect(300, 100, 1475, 800), Widening { middle, QRect(300, 100, 1475, 800) } } },
        FitCase { "PastTheRightEdgeGrowsToTheLeft", atRight, 1475, std::nullopt,
            { widenedAtRight, Widening { atRight, widenedAtRight } } },
        FitCase { "WiderThanTheScreenStartsAtItsLeftEdge", atRight, 2000, std::nullopt,
            { QRect(0, 100, 2000, 800), Widening { atRight, QRect(0, 100, 2000, 800) } } },
        FitCase { "LessNeededGoesBackWhereItWas", widenedAtRight, 1100, Widening { atRight, widenedAtRight },
            { atRight, std::nullopt } },
        FitCase { "LessNeededButMoreThanBeforeKeepsTheMinimum", widenedAtRight, 1300,
            Widening { atRight, widenedAtRight }, { QRect(520, 100, 1300, 800), std::nullopt } },
        FitCase { "MovedSinceKeepsItsPlaceAndTakesTheOldWidth", QRect(200, 50, 1475, 800), 1100,
            Widening { atRight, widenedAtRight }, { QRect(200, 50, 1216, 800), std::nullopt } },
        FitCase { "ResizedByTheUserKeepsItsSize", QRect(445, 100, 1600, 800), 1234,
            Widening { atRight, widenedAtRight }, { QRect(445, 100, 1600, 800), std::nullopt } },
        FitCase { "AsMuchNeededStillGivesBackLater", widenedAtRight, 1475,
            Widening { atRight, widenedAtRight }, { widenedAtRight, Widening { atRight, widenedAtRight } } },
        FitCase { "WidenedTwiceGivesBackToTheFirstWidth", widenedAtRight, 1600,
            Widening { atRight, widenedAtRight },
            { QRect(320, 100, 1600, 800), Widening { atRight, QRect(320, 100, 1600, 800) } } }),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tovanel
