#include "ui/controls/flow.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tovanel {
namespace {

// A widget that asks for one size, as a button asks for its label's.
class Box : public QWidget {
public:
    Box(QSize ideal, QWidget* parent)
        : QWidget(parent)
        , ideal_(ideal)
    {
    }
    QSize sizeHint() const override { return ideal_; }

private:
    QSize ideal_;
};

struct FlowCase {
    const char* name;
    QList<QSize> items;
    int width;
    QSize measured;
    QList<QPoint> placed;
};

void PrintTo(const FlowCase& c, std::ostream* os)
{
    *os << c.name;
}

class FlowTest : public ::testing::TestWithParam<FlowCase> { };

TEST_P(FlowTest, BreaksMeasuresAndPlaces)
{
    const FlowCase c = GetParam();
    QWidget host;
    auto* flow = new Flow(8, 8, &host);
    QList<Box*> boxes;
    for (const QSize& size : c.items) {
        auto* box = new Box(size, &host);
        flow->addWidget(box);
        boxes.append(box);
    }

    EXPECT_EQ(flow->measure(c.width), c.measured);
    EXPECT_EQ(flow->heightForWidth(c.width), c.measured.height());

    // Placed from the bounds' own corner, each at its ideal size.
    const QPoint origin(10, 20);
    flow->setGeometry(QRect(origin, QSize(c.width, c.measured.height())));
    ASSERT_EQ(boxes.size(), c.placed.size());
    for (int i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i]->pos(), origin + c.placed[i]) << "item " << i;
        EXPECT_EQ(boxes[i]->size(), c.items[i]) << "item " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Geometry, FlowTest,
    ::testing::Values(
        // 208 + 8 + 100 = 316 is wider than 308: the third goes down.
        FlowCase { "narrow", { { 100, 30 }, { 100, 30 }, { 100, 30 } }, 308, { 208, 68 },
            { { 0, 0 }, { 108, 0 }, { 0, 38 } } },
        // Equal fits.
        FlowCase { "exact", { { 100, 30 }, { 100, 30 }, { 100, 30 } }, 316, { 316, 30 },
            { { 0, 0 }, { 108, 0 }, { 216, 0 } } },
        // Too wide for any line: alone, unshrunk, sticking out; the measure is wider than asked.
        FlowCase { "oversized", { { 50, 30 }, { 400, 30 }, { 50, 30 } }, 300, { 400, 106 },
            { { 0, 0 }, { 0, 38 }, { 0, 76 } } },
        FlowCase { "empty", {}, 300, { 0, 0 }, {} },
        // Centred in the line: the shorter one sits 5 lower.
        FlowCase { "mixed heights", { { 50, 20 }, { 50, 30 } }, 200, { 108, 30 }, { { 0, 5 }, { 58, 0 } } },
        FlowCase { "line heights add up", { { 150, 20 }, { 150, 40 }, { 60, 10 } }, 200, { 150, 86 },
            { { 0, 0 }, { 0, 28 }, { 0, 76 } } }),
    [](const ::testing::TestParamInfo<FlowCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (ch == ' ')
                ch = '_';
        }
        return name;
    });

TEST(FlowLayoutTest, UnboundedProposalKeepsOneLine)
{
    QWidget host;
    auto* flow = new Flow(8, 8, &host);
    flow->addWidget(new Box({ 100, 30 }, &host));
    flow->addWidget(new Box({ 100, 20 }, &host));
    EXPECT_EQ(flow->sizeHint(), QSize(208, 30));
    EXPECT_EQ(flow->minimumSize(), QSize(100, 30));
}

TEST(FlowLayoutTest, HiddenItemsTakeNoPlace)
{
    QWidget host;
    auto* flow = new Flow(8, 8, &host);
    auto* first = new Box({ 100, 30 }, &host);
    auto* hidden = new Box({ 100, 30 }, &host);
    auto* last = new Box({ 100, 30 }, &host);
    flow->addWidget(first);
    flow->addWidget(hidden);
    flow->addWidget(last);
    hidden->hide();
    EXPECT_EQ(flow->measure(300), QSize(208, 30));
    flow->setGeometry(QRect(0, 0, 300, 30));
    EXPECT_EQ(last->pos(), QPoint(108, 0));
}

} // namespace
} // namespace tovanel

namespace tovanel {
namespace {

// In a right-to-left window the lines run from the right edge, as a box layout's row does.
TEST(FlowDirection, LinesRunFromTheRightInARightToLeftWindow)
{
    QWidget host;
    host.setLayoutDirection(Qt::RightToLeft);
    auto* flow = new Flow(8, 8, &host);
    QList<Box*> boxes;
    for (int i = 0; i < 3; ++i) {
        auto* box = new Box(QSize(100, 30), &host);
        flow->addWidget(box);
        boxes.append(box);
    }
    flow->setGeometry(QRect(QPoint(10, 20), QSize(308, 68)));
    EXPECT_EQ(boxes[0]->geometry(), QRect(218, 20, 100, 30));
    EXPECT_EQ(boxes[1]->geometry(), QRect(110, 20, 100, 30));
    EXPECT_EQ(boxes[2]->geometry(), QRect(218, 58, 100, 30));
}

} // namespace
} // namespace tovanel
