#include "ui/controls/off_on.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace tovanel {
namespace {

QColor middleOf(QWidget* half)
{
    // A corner pixel inside the one-pixel stroke, where no label reaches.
    const QImage picture = half->grab().toImage();
    return picture.pixelColor(3, 3);
}

QColor edgeOf(QWidget* half)
{
    return half->grab().toImage().pixelColor(0, half->height() / 2);
}

// Every click tells set() its half's value, also on the chosen half; the switch shows only what
// its owner gives it, so a refused change leaves it as it was.
TEST(OffOnTest, ClicksReportTheirHalfAndShowNothingByThemselves)
{
    std::vector<bool> told;
    OffOn control(false, [&told](bool value) { told.push_back(value); });
    control.show();
    EXPECT_EQ(control.offHalf()->size(), QSize(52, 30));
    EXPECT_EQ(control.onHalf()->pos().x(), control.offHalf()->pos().x() + 52);

    QTest::mouseClick(control.offHalf(), Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseClick(control.onHalf(), Qt::LeftButton, {}, QPoint(51, 29));
    EXPECT_EQ(told, std::vector<bool>({ false, true }));
    EXPECT_FALSE(control.isOn());
    EXPECT_EQ(middleOf(control.offHalf()), Theme::watching());
    EXPECT_EQ(middleOf(control.onHalf()), Theme::surface());

    control.setOn(true);
    EXPECT_EQ(middleOf(control.onHalf()), Theme::watching());
    EXPECT_EQ(middleOf(control.offHalf()), Theme::surface());
    // The half not chosen has a one-pixel stroke; the chosen one none.
    EXPECT_EQ(edgeOf(control.offHalf()), Theme::line());
    EXPECT_EQ(edgeOf(control.onHalf()), Theme::watching());

    const QString folder = qEnvironmentVariable("TOVANEL_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, Theme::surface());
        page.setPalette(palette);
        auto* column = new QVBoxLayout(&page);
        column->addWidget(new OffOn(false, {}, &page));
        column->addWidget(new OffOn(true, {}, &page));
        page.show();
        QDir().mkpath(folder);
        EXPECT_TRUE(page.grab().toImage().save(QDir(folder).filePath(QStringLiteral("mark-off-on.png"))));
    }
}

class OffOnInAWideColumn : public ::testing::TestWithParam<Qt::LayoutDirection> { };

// A column made wide by a longer label above the switch keeps the halves side by side, Off first
// at the line's start in either direction, and leaves the room after them.
TEST_P(OffOnInAWideColumn, KeepsItsHalvesTogetherAtTheLinesStart)
{
    QWidget page;
    page.setLayoutDirection(GetParam());
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* control = new OffOn(false, {}, &page);
    column->addWidget(control);
    page.resize(400, 40);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QRect off = control->offHalf()->geometry();
    const QRect on = control->onHalf()->geometry();
    if (GetParam() == Qt::LeftToRight) {
        EXPECT_EQ(off.left(), 0);
        EXPECT_EQ(on.left(), off.right() + 1);
    } else {
        EXPECT_EQ(off.right(), control->width() - 1);
        EXPECT_EQ(off.left(), on.right() + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, OffOnInAWideColumn, ::testing::Values(Qt::LeftToRight, Qt::RightToLeft),
    [](const ::testing::TestParamInfo<Qt::LayoutDirection>& info) {
        return std::string(info.param == Qt::LeftToRight ? "LeftToRight" : "RightToLeft");
    });

} // namespace
} // namespace tovanel
