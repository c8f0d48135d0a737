// Whether a window of this program lies wholly under other programs' windows, heard from a real X
// server and window manager (run under scripts/with-desktop).
#include "platform/covering.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_reply.h"

#include "desktop_test.h"
#include "test_window_process.h"

#include <QCoreApplication>
#include <QRect>
#include <QScopeGuard>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <memory>

namespace tovanel {
namespace {

class X11Covering : public DesktopTest {
protected:
    static std::unique_ptr<TestWindowProcess> open(QPoint at, QSize size)
    {
        auto window = std::make_unique<TestWindowProcess>(QStringLiteral(TEST_WINDOW));
        TestWindowProcess::Options options;
        options.title = QStringLiteral("Over");
        options.at = at;
        options.size = size;
        EXPECT_TRUE(window->start(options)) << window->errors().toStdString();
        return window;
    }

    // Where the window manager put the window's top left corner.
    static QPoint origin(const OwnWindow& window)
    {
        xcb_connection_t* c = connection_->raw();
        auto origin = x11::owned(xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, window.id(), connection_->root(), 0, 0), nullptr));
        return origin ? QPoint(origin->dst_x, origin->dst_y) : QPoint();
    }

    // Where the window of ours the tests ask about is put, and a part well inside it, in its own pixels.
    static constexpr QRect ownPlace { 100, 100, 400, 300 };
    static constexpr QRect inside { 20, 20, 60, 40 };

    // Another program's window over the whole of `own`, once it is heard to hide it.
    static std::unique_ptr<TestWindowProcess> coverWholly(const OwnWindow& own)
    {
        auto other = open(QPoint(0, 0), QSize(1000, 800));
        EXPECT_TRUE(comesTo(true, own, inside));
        return other;
    }

    // Whether the answer comes to be `want` once the changes have been heard; the answer is asked
    // as the mark asks it, again and again, and the events are handled in between.
    static bool comesTo(bool want, const OwnWindow& window, const QRect& rect)
    {
        return eventually([&] {
            QCoreApplication::processEvents();
            return desktop_->covering().hidden(window.id(), rect) == want;
        });
    }
};

TEST_F(X11Covering, AnotherProgramsWindowHidesItUntilMovedPartlyAwayMinimisedOrClosed)
{
    OwnWindow own(ownPlace, 0x202020, "Own covered window");
    const QRect rect = inside;
    EXPECT_TRUE(comesTo(false, own, rect));

    auto other = coverWholly(own);

    // Moved so that the rectangle's left part shows again.
    ASSERT_TRUE(other->command(QStringLiteral("move %1 0").arg(origin(own).x() + rect.left() + 30)));
    EXPECT_TRUE(comesTo(false, own, rect));
    ASSERT_TRUE(other->command(QStringLiteral("move 0 0")));
    EXPECT_TRUE(comesTo(true, own, rect));

    ASSERT_TRUE(other->command(QStringLiteral("minimise")));
    EXPECT_TRUE(comesTo(false, own, rect));
    ASSERT_TRUE(other->command(QStringLiteral("restore")));
    ASSERT_TRUE(other->command(QStringLiteral("activate")));
    EXPECT_TRUE(comesTo(true, own, rect));

    other->quit();
    EXPECT_TRUE(comesTo(false, own, rect));
}

TEST_F(X11Covering, OurWindowMovedPartlyOutFromUnderItIsNoLongerHidden)
{
    OwnWindow own(ownPlace, 0x202020, "Own covered window");
    const QRect rect = inside;
    auto other = coverWholly(own);

    // The same rectangle of the window, now across the other window's right edge: _NET_MOVERESIZE_WINDOW
    // with x and y, from a pager.
    askWindowManager(connection_->raw(), connection_->root(), own.id(),
        connection_->ewmh()->_NET_MOVERESIZE_WINDOW, { (1u << 8) | (1u << 9) | (2u << 12), 950, 100, 0, 0 });
    EXPECT_TRUE(comesTo(false, own, rect));
}

TEST_F(X11Covering, AShadedWindowOverItHidesNothing)
{
    OwnWindow own(ownPlace, 0x202020, "Own covered window");
    const QRect rect = inside;
    auto other = coverWholly(own);

    // Rolled up to its title bar, as a pager asks: _NET_WM_STATE, add, shaded.
    askWindowManager(connection_->raw(), connection_->root(), other->id(), connection_->ewmh()->_NET_WM_STATE,
        { 1, connection_->ewmh()->_NET_WM_STATE_SHADED, 0, 2, 0 });
    EXPECT_TRUE(comesTo(false, own, rect));
}

TEST_F(X11Covering, OurOwnWindowOverItHidesNothing)
{
    OwnWindow own(ownPlace, 0x202020, "Own covered window");
    const QRect rect = inside;
    auto other = coverWholly(own);

    // Our second window comes over both; once the other program's window is gone from above the
    // rectangle, only ours is left there.
    OwnWindow second(QRect(0, 0, 1000, 800), 0x404040, "Own window over it");
    ASSERT_TRUE(other->command(QStringLiteral("move 1100 0")));
    EXPECT_TRUE(comesTo(false, own, rect));
}

// An asker that asks only when told of a change, as the mark does while nothing else wakes it, has
// the right answer through every change.
TEST_F(X11Covering, AskersAreToldWhenTheAnswerChanges)
{
    OwnWindow own(ownPlace, 0x202020, "Own covered window");
    const QRect rect = inside;
    Covering& covering = desktop_->covering();
    int told = 0;
    bool answer = covering.hidden(own.id(), rect);
    covering.setChanged([&] {
        ++told;
        answer = covering.hidden(own.id(), rect);
    });
    const auto forget = qScopeGuard([&] { covering.setChanged(nullptr); });
    const auto comes = [&](bool want) {
        return eventually([&] {
            QCoreApplication::processEvents();
            return answer == want;
        });
    };
    EXPECT_FALSE(answer);

    auto other = open(QPoint(0, 0), QSize(1000, 800));
    EXPECT_TRUE(comes(true));
    ASSERT_TRUE(other->command(QStringLiteral("move %1 0").arg(origin(own).x() + rect.left() + 30)));
    EXPECT_TRUE(comes(false));
    ASSERT_TRUE(other->command(QStringLiteral("move 0 0")));
    EXPECT_TRUE(comes(true));
    other->quit();
    EXPECT_TRUE(comes(false));
    EXPECT_GE(told, 4);
}

TEST_F(X11Covering, AWindowTheWindowManagerDoesNotListIsNeverHidden)
{
    OwnWindow outline(ownPlace, 0x202020, "Own outline", OwnWindow::Kind::overrideRedirect);
    auto other = open(QPoint(0, 0), QSize(1000, 800));
    EXPECT_TRUE(comesTo(false, outline, inside));
    EXPECT_FALSE(desktop_->covering().hidden(0, QRect(10, 10, 20, 20)));
}

} // namespace
} // namespace tovanel
