// The title's mark on the X11 desktop, where it paints its own square: its frames go to the X
// server from a window of its own laid over the view, and what the server shows is checked here.
#include "paint_counter.h"
#include "ui/main/mark.h"
#include "ui/main/mark_view.h"
#include "ui/main/mood.h"

#include "eventually.h"
#include "fake_clock.h"
#include "fake_input.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace tovanel {
namespace {

// What lies beneath the mark: the row that moves the window in the title bar, here counting the
// presses it is given.
class Row : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        QWidget::mousePressEvent(event);
    }
};

// A mark view of the given size on the window's own background, in a row after a spacer whose width
// the test sets: the view moves in its row when the spacer widens, and with its row when the test
// moves the row. The mood breathes on a clock the test moves.
class MarkSurfaceTest : public ::testing::TestWithParam<qreal> {
protected:
    MarkSurfaceTest()
        : mood(clock, [] { return 0.5; })
    {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // Opaque, as a title row is: moved, it is copied to its new place rather than repainted.
        row = new Row(&window);
        row->setAutoFillBackground(true);
        column->addWidget(row);
        column->addStretch(1);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 8, 8, 8);
        line->setSpacing(0);
        before = new QWidget(row);
        before->setFixedWidth(0);
        line->addWidget(before);
        view = new MarkView(GetParam(), &mood, row);
        view->setBackground(background());
        line->addWidget(view);
        line->addStretch(1);
        window.resize(220, 90);
        window.show();
        window.activateWindow();
        view->installEventFilter(&viewPaints);
        window.installEventFilter(&windowPaints);
        row->installEventFilter(&rowPaints);
    }

    QColor background() const { return window.palette().color(QPalette::Window); }

    // Shown and in use, with the mark on screen as the view paints it: the window stays as it is
    // from here on.
    void settle()
    {
        ASSERT_TRUE(
            eventually([&] { return window.windowHandle()->isExposed() && window.isActiveWindow(); }));
        ASSERT_TRUE(eventually([&] { return shown() == expected(mood.levels()); }));
        QApplication::processEvents();
        for (testing::PaintCounter* counter : { &viewPaints, &windowPaints, &rowPaints })
            counter->paints = 0;
    }

    // One step of the animation, and whatever the program does about it.
    void frame()
    {
        const double before = mood.clock();
        while (mood.clock() == before)
            clock.advanceMs(1);
        QApplication::processEvents();
    }

    // A part of the window as the X server shows it.
    QImage at(const QRect& part) const
    {
        return window.screen()
            ->grabWindow(window.winId(), part.x(), part.y(), part.width(), part.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    QRect place() const { return { view->mapTo(&window, QPoint(0, 0)), view->size() }; }
    QImage shown() const { return at(place()); }

    // The mark drawn afresh with the given levels on the window's background.
    QImage expected(const QList<double>& levels) const
    {
        QImage picture(view->size(), QImage::Format_RGB32);
        picture.fill(background());
        QPainter painter(&picture);
        Mark::draw(painter, QRectF(0, 0, GetParam(), GetParam()), levels);
        return picture;
    }

    QImage plain() const
    {
        QImage picture(view->size(), QImage::Format_RGB32);
        picture.fill(background());
        return picture;
    }

    FakeClock clock;
    Mood mood;
    QWidget window;
    Row* row = nullptr;
    QWidget* before = nullptr;
    MarkView* view = nullptr;
    testing::PaintCounter viewPaints;
    testing::PaintCounter windowPaints;
    testing::PaintCounter rowPaints;
};

// Through a whole breath and on into the next, frame by frame: the X server shows the mark of the
// newest levels pixel for pixel as the view paints it, and no frame repaints the view, the row or
// the window.
TEST_P(MarkSurfaceTest, EveryFrameShowsTheMarkWithoutARepaintOfTheWindow)
{
    mood.configure(true, false);
    settle();
    int changed = 0;
    QImage last = shown();
    for (int i = 0; i < 230; ++i) {
        frame();
        const QImage now = shown();
        ASSERT_EQ(now, expected(mood.levels())) << "frame " << i << " at " << mood.clock() << " s";
        changed += int(now != last);
        last = now;
    }
    EXPECT_GT(changed, 60);
    EXPECT_EQ(viewPaints.paints, 0);
    EXPECT_EQ(rowPaints.paints, 0);
    EXPECT_EQ(windowPaints.paints, 0);
}

// Moved in its row, or with its row in the window, the mark shows at its new place at once, and
// nothing of it stays at the old one.
TEST_P(MarkSurfaceTest, FollowsTheViewAsItMovesInItsWindow)
{
    mood.configure(true, false);
    settle();
    for (int i = 0; i < 20; ++i)
        frame();
    for (const auto& move : { std::function<void()>([&] { before->setFixedWidth(30); }),
             std::function<void()>([&] { row->move(row->x(), row->y() + 24); }) }) {
        const QRect old = place();
        move();
        ASSERT_TRUE(eventually([&] { return place() != old; }));
        QApplication::processEvents();
        EXPECT_EQ(shown(), expected(mood.levels()));
        EXPECT_EQ(at(old), plain());
        frame();
        EXPECT_EQ(shown(), expected(mood.levels()));
    }
}

// A press on the mark goes to the row beneath it, through the X server as a person's would.
TEST_P(MarkSurfaceTest, PressesOnTheMarkReachTheRowBeneath)
{
    mood.configure(true, false);
    settle();
    testing::FakeInput hands;
    hands.moveTo(view->mapToGlobal(view->rect().center()));
    hands.button(true);
    hands.button(false);
    EXPECT_TRUE(eventually([&] { return row->presses > 0; }));
}

// Hidden while the animation moved on (in the shell's steps, for a tray's icon), the window shows
// the newest levels when it comes back; with the animation switched off, the still mark.
TEST_P(MarkSurfaceTest, ShowsTheNewestLevelsWhenShownAgainAndTheStillMarkWhenOff)
{
    mood.setOnShellFrame([](const QList<double>&) {});
    mood.configure(true, false);
    settle();
    window.hide();
    ASSERT_TRUE(eventually([&] { return !mood.drawingFrames(); }));
    const QList<double> hidden = mood.levels();
    for (int i = 0; i < 8; ++i)
        clock.advanceMs(125);
    ASSERT_NE(mood.levels(), hidden);
    window.show();
    EXPECT_TRUE(eventually([&] { return shown() == expected(mood.levels()); }));
    mood.configure(false, false);
    QApplication::processEvents();
    EXPECT_EQ(shown(), expected(Mark::full()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, MarkSurfaceTest, ::testing::Values(13.0, 16.0));

} // namespace
} // namespace tovanel
