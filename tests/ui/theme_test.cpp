/*
 * Pins the theme's colours, fonts and application palette to fixed values. A table of packed
 * colours drives Theme::lift() by itself, and the tests after it compare the named colours with
 * results from the same table. The palette test depends on Theme::apply() having run on the
 * application before the tests start.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// Colours are packed as 0xRRGGBB. The fraction is the share of the way to white, from 0.0, which
// changes nothing, to 1.0, which gives white.
struct LiftCase {
    quint32 packed;
    double fraction;
    quint32 lifted;
};

// GoogleTest finds this by its name and argument type and uses it to print a failing parameter.
// std::hex affects the integer alone; the fraction stays decimal.
void PrintTo(const LiftCase& c, std::ostream* os)
{
    *os << std::hex << c.packed << " by " << c.fraction;
}

class LiftTest : public ::testing::TestWithParam<LiftCase> { };

TEST_P(LiftTest, MovesEachChannelTowardsWhite)
{
    const LiftCase c = GetParam();
    EXPECT_EQ(Theme::lift(c.packed, c.fraction), c.lifted)
        << std::hex << c.packed << " by " << c.fraction << " gave " << Theme::lift(c.packed, c.fraction);
}

INSTANTIATE_TEST_SUITE_P(Table, LiftTest,
    ::testing::Values(
        // 25.5 rounds away from zero to 26; 198.3 rounds down.
        LiftCase { 0xC000C0, 0.10, 0xC61AC6 }, LiftCase { 0xC000C0, 0.28, 0xD247D2 },
        // 149.95 rounds up to 150.
        LiftCase { 0x404040, 0.45, 0x969696 }, LiftCase { 0x123456, 0.0, 0x123456 },
        LiftCase { 0x123456, 1.0, 0xFFFFFF }, LiftCase { 0x000000, 0.5, 0x808080 },
        LiftCase { 0xFFFFFF, 0.3, 0xFFFFFF }));

TEST(ThemeTest, TextIsPaleCyanAndLiftedColoursAreComputed)
{
    EXPECT_EQ(Theme::text(), QColor(192, 255, 255));
    // These match rows of the table: 0xC000C0 lifted by 0.10 and by 0.28, and 0x404040 by 0.45.
    EXPECT_EQ(Theme::updateArc(), QColor(198, 26, 198));
    EXPECT_EQ(Theme::updateHover(), QColor(210, 71, 210));
    EXPECT_EQ(Theme::tipEdge(), QColor(150, 150, 150));
    EXPECT_EQ(Theme::fromPacked(0xC000C0), Theme::watching());
}

TEST(ThemeTest, FontsHaveTheirPixelSizesAndWeights)
{
    EXPECT_EQ(Theme::body().pixelSize(), 13);
    EXPECT_EQ(Theme::small().pixelSize(), 11);
    EXPECT_EQ(Theme::label().pixelSize(), 11);
    EXPECT_EQ(Theme::label().weight(), QFont::Medium);
    EXPECT_EQ(Theme::heading().pixelSize(), 19);
    EXPECT_EQ(Theme::heading().weight(), QFont::Medium);
    EXPECT_EQ(Theme::mono().pixelSize(), 11);
}

TEST(ThemeTest, ApplicationIsDressedDark)
{
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(palette.color(QPalette::Window), Theme::chrome());
    EXPECT_EQ(palette.color(QPalette::Text), Theme::text());
    EXPECT_EQ(palette.color(QPalette::Highlight), Theme::watching());
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::ButtonText), Theme::dim());
    EXPECT_EQ(QApplication::font().pixelSize(), 13);
}

} // namespace
} // namespace tovanel
