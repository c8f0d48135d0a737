#include "paint_counter.h"
#include "ui/main/mark.h"
#include "ui/main/mark_view.h"
#include "ui/main/mood.h"

#include "eventually.h"
#include "fake_clock.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace tovanel {
namespace {

// A mark view of the given size in a shown window, its mood breathing on a clock the test moves.
class MarkViewTest : public ::testing::TestWithParam<qreal> {
protected:
    MarkViewTest()
        : mood(clock, [] { return 0.5; })
    {
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(8, 8, 8, 8);
        view = new MarkView(GetParam(), &mood, &window);
        row->addWidget(view);
        row->addStretch(1);
        window.resize(200, int(GetParam()) + 16);
        window.show();
        view->installEventFilter(&counter);
        QApplication::processEvents();
    }

    // One step of the animation, and whatever the window does about it.
    void frame()
    {
        const double before = mood.clock();
        while (mood.clock() == before)
            clock.advanceMs(1);
        QApplication::processEvents();
    }

    // The view's part of the window as the window system was last given it.
    QImage shown() const
    {
        const QPoint at = view->mapTo(&window, QPoint(0, 0));
        return window.screen()
            ->grabWindow(window.winId(), at.x(), at.y(), view->width(), view->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // The mark drawn afresh with the given levels on the window's background.
    QImage expected(const QList<double>& levels) const
    {
        QImage picture(view->size(), QImage::Format_RGB32);
        picture.fill(window.palette().color(QPalette::Window));
        QPainter painter(&picture);
        Mark::draw(painter, QRectF(0, 0, GetParam(), GetParam()), levels);
        return picture;
    }

    FakeClock clock;
    Mood mood;
    QWidget window;
    MarkView* view = nullptr;
    testing::PaintCounter counter;
};

// Through a whole breath and on into the next, frame by frame: the window always shows the mark of
// the newest levels, yet a frame whose levels change no pixel (the slow end of the fall) is never
// repainted, and one whose levels do is.
TEST_P(MarkViewTest, RepaintsOnlyFramesThatChangeThePicture)
{
    mood.configure(true, false);
    ASSERT_TRUE(mood.drawingFrames());
    QApplication::processEvents();
    ASSERT_EQ(shown(), expected(mood.levels()));

    int changes = 0;
    int repainted = 0;
    int unseenChanges = 0;
    QImage before = shown();
    for (int i = 0; i < 240; ++i) {
        QSignalSpy changed(&mood, &Mood::levelsChanged);
        const int paints = counter.paints;
        frame();
        const QImage now = shown();
        ASSERT_EQ(now, expected(mood.levels())) << "frame " << i << " at " << mood.clock() << " s";
        changes += int(changed.count());
        if (counter.paints > paints)
            ++repainted;
        else if (changed.count() > 0)
            ++unseenChanges;
        // A frame that changed the picture was painted; one that was painted changed the picture.
        EXPECT_EQ(counter.paints > paints, now != before) << "frame " << i << " at " << mood.clock() << " s";
        before = now;
    }
    EXPECT_GT(repainted, 60);
    EXPECT_GT(unseenChanges, 0);
    EXPECT_LT(repainted, changes);
}

// On the plain background its owner gives it, the view paints its square itself: the window shows
// the same pixels, and the frames repaint the mark alone, nothing of the window beneath it.
TEST_P(MarkViewTest, OnItsOwnBackgroundAFrameRepaintsTheMarkAlone)
{
    view->setBackground(window.palette().color(QPalette::Window));
    mood.configure(true, false);
    QApplication::processEvents();
    testing::PaintCounter beneath;
    window.installEventFilter(&beneath);
    const int paints = counter.paints;
    for (int i = 0; i < 30; ++i) {
        frame();
        ASSERT_EQ(shown(), expected(mood.levels())) << "frame " << i << " at " << mood.clock() << " s";
    }
    EXPECT_GT(counter.paints, paints);
    EXPECT_EQ(beneath.paints, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MarkViewTest, ::testing::Values(13.0, 16.0, 64.0));

// A view that was out of sight while the levels moved (in the shell's steps, for a tray's icon)
// shows the newest ones when it comes back.
TEST_P(MarkViewTest, ShowsTheNewestLevelsWhenShownAgain)
{
    mood.setOnShellFrame([](const QList<double>&) {});
    mood.configure(true, false);
    QApplication::processEvents();
    view->hide();
    for (int i = 0; i < 30; ++i)
        frame();
    const int paints = counter.paints;
    view->show();
    // Showing lays the row out again before the view is painted.
    for (int i = 0; i < 10 && counter.paints == paints; ++i)
        QApplication::processEvents();
    const QImage now = shown();
    ASSERT_FALSE(now.isNull());
    EXPECT_EQ(now, expected(mood.levels()));
}

// The window system's word that the view's part of its window lies wholly under other programs'
// windows stops the frames and its repaints, and its word that it shows again starts them. Without
// a tray nothing else runs meanwhile.
// The question names the window and the view's part of it in the window's own pixels, wherever the
// window is on the screen.
TEST_P(MarkViewTest, NoFramesWhileTheWindowSystemSaysTheMarkIsWhollyHidden)
{
    window.move(300, 200);
    QApplication::processEvents();
    bool hidden = false;
    QList<std::pair<quint32, QRect>> asked;
    mood.setHidden([&](quint32 id, const QRect& inWindow) {
        asked.append({ id, inWindow });
        return hidden;
    });
    mood.configure(true, false);
    ASSERT_TRUE(mood.drawingFrames());
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last().first, quint32(window.winId()));
    const int side = int(std::ceil(GetParam()));
    EXPECT_EQ(asked.last().second, QRect(8, 8, side, side));

    hidden = true;
    mood.lookAtViews();
    EXPECT_FALSE(mood.drawingFrames());
    EXPECT_FALSE(mood.drawingShellFrames());
    EXPECT_TRUE(mood.running());
    EXPECT_EQ(clock.pendingTimers(), 0u);
    QApplication::processEvents();
    const int paints = counter.paints;
    // Dancing begins meanwhile: the levels change, but the hidden view is not repainted.
    mood.setDancing(true);
    clock.advanceMs(1000);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, paints);

    // Seen again: the frames start and the view shows the newest levels at once.
    hidden = false;
    mood.lookAtViews();
    EXPECT_TRUE(mood.drawingFrames());
    for (int i = 0; i < 10 && counter.paints == paints; ++i)
        QApplication::processEvents();
    EXPECT_EQ(shown(), expected(mood.levels()));
}

// Minimised, hidden or shown again, the window tells the mood through its own events: no timer runs
// while the window is out of sight (there is no tray here), and the frames come back with it.
TEST_P(MarkViewTest, NoTimerRunsWhileTheWindowIsMinimisedOrHidden)
{
    mood.configure(true, false);
    ASSERT_TRUE(mood.drawingFrames());

    window.showMinimized();
    ASSERT_TRUE(eventually([&] { return !mood.drawingFrames(); }));
    EXPECT_FALSE(mood.drawingShellFrames());
    EXPECT_EQ(clock.pendingTimers(), 0u);

    window.showNormal();
    ASSERT_TRUE(eventually([&] { return mood.drawingFrames(); }));

    window.hide();
    ASSERT_TRUE(eventually([&] { return !mood.drawingFrames(); }));
    EXPECT_EQ(clock.pendingTimers(), 0u);
    window.show();
    ASSERT_TRUE(eventually([&] { return mood.drawingFrames(); }));
    frame();
    EXPECT_EQ(shown(), expected(mood.levels()));
}

} // namespace
} // namespace tovanel
