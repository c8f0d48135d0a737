// The X11 layer against a real X server and window manager (run under scripts/with-desktop).
#include "capture/capture.h"
#include "platform/session.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_reply.h"

#include "desktop_test.h"
#include "test_window_process.h"

#include <QCoreApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>

// Failures print texts as texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tovanel {
namespace {

using x11::owned;

// The colour a test window filled with "coords <tag>" has at its own pixel (x, y): red and green
// hold the low bytes of x and y, blue the tag. At (900, 600) with tag 3 that is red 900 - 768 =
// 132, green 600 - 512 = 88, blue 3. The pattern repeats after 256 pixels, so a picture shifted by
// exactly 256 looks the same.
QRgb coords(int x, int y, int tag)
{
    return qRgb(x & 0xff, y & 0xff, tag & 0xff);
}

// The first pixel of `image` that differs from what `expected` says for its place, as text, or
// empty when every pixel is right.
template <typename Expected> std::string firstWrongPixel(const QImage& image, Expected expected)
{
    // Rows are read from the top and pixels from the left, so the text names the first wrong one
    // in reading order. An image with no pixels gives the empty text as well; its size is a
    // separate check.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // An `expected` that answers nullopt for a place accepts whatever colour is there.
            const std::optional<QRgb> want = expected(x, y);
            // The top byte is set on both sides, so colours are compared and alpha is not.
            const QRgb got = image.pixel(x, y) | 0xff000000u;
            if (want && got != (*want | 0xff000000u)) {
                // Both colours are printed as eight hexadecimal digits, such as "(3, 4) is
                // ff336699, not ffff0000".
                return QStringLiteral("(%1, %2) is %3, not %4")
                    .arg(x)
                    .arg(y)
                    .arg(got, 8, 16, QLatin1Char('0'))
                    .arg(*want, 8, 16, QLatin1Char('0'))
                    .toStdString();
            }
        }
    }
    return {};
}

// Compares what the layer answers through `desktop_` with what the X server itself says through
// `connection_`. The windows belong to other processes and change in their own time, so a test
// waits with `eventually` or `listed` before it relies on a new state.
class X11Desktop : public DesktopTest {
protected:
    static const Windows& windows() { return desktop_->windows(); }
    // A new Capture for each call, so a snapshot in these tests owes nothing to a Capture object
    // used earlier.
    static Capture capture() { return Capture(desktop_->windows(), desktop_->capturer()); }

    static std::unique_ptr<TestWindowProcess> open(const TestWindowProcess::Options& options)
    {
        // A failed start is an EXPECT, since ASSERT cannot be used in a function that returns a
        // value. The process object is handed back even then, and the caller owns it.
        auto window = std::make_unique<TestWindowProcess>(QStringLiteral(TEST_WINDOW));
        EXPECT_TRUE(window->start(options)) << window->errors().toStdString();
        return window;
    }

    static TestWindowProcess::Options options(const QString& title, const QString& windowClass, QSize size,
        QPoint at, const QString& fill = QStringLiteral("solid 336699"))
    {
        // `windowClass` is written "instance,Class"; the part after the comma is what the layer
        // gives back as `bundleID` and `appName`. An empty one makes a window without a class.
        TestWindowProcess::Options o;
        o.title = title;
        o.windowClass = windowClass;
        o.size = size;
        o.at = at;
        o.fill = fill;
        return o;
    }

    // The window as listed, once the window manager has it on screen.
    static std::optional<WindowInfo> listed(quint32 id, WindowListing which = WindowListing::onScreen)
    {
        // The list is asked again until the window is in it, and stays nullopt if the wait runs
        // out, which is why the result of `eventually` is not looked at. The info is a copy from
        // that moment: after a move, a resize or a new title it has to be asked for again.
        std::optional<WindowInfo> found;
        eventually([&] {
            for (const WindowInfo& window : windows().list(which)) {
                if (window.id == id) {
                    found = window;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    static int indexOf(const QList<WindowInfo>& list, quint32 id)
    {
        // The list runs from front to back, so a smaller index is nearer the front. A missing
        // window gives -1, which is smaller than any real index, so whoever compares two positions
        // must first rule it out for the one expected in front.
        for (int i = 0; i < list.size(); ++i) {
            if (list[i].id == id)
                return i;
        }
        return -1;
    }

    // What the screen itself shows, read straight from the root window.
    static QImage screenPixels(const QRect& rect)
    {
        xcb_connection_t* c = connection_->raw();
        // ~0u asks for all colour planes. The root window's image includes the windows that show
        // on it, so this is the picture as a user sees it, covers and all.
        auto reply = owned(xcb_get_image_reply(c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root(), int16_t(rect.x()),
                int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
            nullptr));
        // The server answers with an error, and so without a reply, when the rectangle reaches
        // outside the screen; the caller then gets a null image.
        if (!reply)
            return {};
        // One copy does for all rows because RGB32 takes four bytes a pixel and so has no padding
        // at the end of a row. It relies on the server sending its pixels in that same layout.
        QImage image(rect.size(), QImage::Format_RGB32);
        std::memcpy(
            image.bits(), xcb_get_image_data(reply.get()), size_t(rect.width()) * size_t(rect.height()) * 4);
        return image;
    }

    static Area windowArea(const WindowInfo& window, const QRectF& rect, Corner anchor = Corner::topLeft)
    {
        // `windowSize` records the size the window had when `rect` was chosen. Together with
        // `anchor` it lets a later snapshot place the rectangle in a window that has since been
        // resized.
        Area area;
        area.basis = Area::Basis::window;
        area.rect = rect;
        area.windowSize = window.frame.size();
        area.anchor = anchor;
        area.window = WindowRef { window.bundleID, window.appName, window.title, window.id };
        return area;
    }
};

TEST_F(X11Desktop, ListsWindowsFrontToBack)
{
    auto back = open(
        options(QStringLiteral("Order back"), QStringLiteral("order,OrderApp"), { 200, 150 }, { 60, 60 }));
    auto front = open(
        options(QStringLiteral("Order front"), QStringLiteral("order,OrderApp"), { 200, 150 }, { 400, 60 }));
    ASSERT_TRUE(listed(back->id()) && listed(front->id()));
    // A window the window manager maps last goes on top.
    EXPECT_TRUE(eventually([&] {
        // Both positions come from one list, so they describe the same moment. If the back window
        // is not listed yet its index is -1, the comparison fails and the wait goes on.
        const QList<WindowInfo> list = windows().list(WindowListing::onScreen);
        return indexOf(list, front->id()) >= 0 && indexOf(list, front->id()) < indexOf(list, back->id());
    }));

    // Raising the window that was mapped first turns the order round, which shows that the list
    // follows the stacking and not the order in which windows appeared.
    ASSERT_TRUE(back->command(QStringLiteral("activate")));
    EXPECT_TRUE(eventually([&] {
        const QList<WindowInfo> list = windows().list(WindowListing::onScreen);
        return indexOf(list, back->id()) >= 0 && indexOf(list, back->id()) < indexOf(list, front->id());
    }));
}

TEST_F(X11Desktop, ReadsEveryFieldOfAWindow)
{
    auto window = open(options(QStringLiteral("Fields \u2713 test"), QStringLiteral("fields,FieldsApp"),
        { 240, 160 }, { 700, 300 }));
    const std::optional<WindowInfo> info = listed(window->id());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pid, window->pid());
    EXPECT_EQ(info->bundleID, QStringLiteral("FieldsApp"));
    EXPECT_EQ(info->appName, QStringLiteral("FieldsApp"));
    EXPECT_EQ(info->title, QStringLiteral("Fields \u2713 test"));
    // The size is that of the content as it was asked for, without the title bar and borders the
    // window manager adds.
    EXPECT_EQ(info->frame.size(), QSizeF(240, 160));
    EXPECT_TRUE(info->isOnScreen);
    EXPECT_EQ(info->listLabel(), QStringLiteral("FieldsApp \u2014 Fields \u2713 test"));

    // The frame is the window's content in screen coordinates: it is where its pixels show.
    const QImage shown = screenPixels(info->frame.toRect());
    // A frame that took in part of the title bar, or lay one pixel off, would bring some other
    // colour into this rectangle.
    EXPECT_EQ(
        firstWrongPixel(shown, [](int, int) { return std::optional<QRgb>(qRgb(0x33, 0x66, 0x99)); }), "");

    ASSERT_TRUE(window->command(QStringLiteral("title Renamed")));
    EXPECT_TRUE(eventually([&] {
        const std::optional<WindowInfo> now = listed(window->id());
        return now && now->title == QStringLiteral("Renamed");
    }));
}

TEST_F(X11Desktop, KeepsWindowsThatDoNotNameTheirProcessOrProgram)
{
    // With neither a process number nor a class there is nothing to name the program by. The
    // window is listed all the same, with pid 0, no `bundleID` and an empty `appName`.
    TestWindowProcess::Options anonymous
        = options(QStringLiteral("No pid, no class"), QString(), { 120, 100 }, { 900, 500 });
    anonymous.withPid = false;
    auto withoutPid = open(anonymous);
    auto withoutClass = open(options(QStringLiteral("No class"), QString(), { 120, 100 }, { 1100, 500 }));

    const std::optional<WindowInfo> first = listed(withoutPid->id());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pid, 0);
    EXPECT_FALSE(first->bundleID.has_value());
    EXPECT_EQ(first->appName, QString());
    // The label still joins the name and the title with a dash, so an empty name leaves a leading
    // space.
    EXPECT_EQ(first->listLabel(), QStringLiteral(" \u2014 No pid, no class"));

    // Without a class, the program's name is its process's command name.
    const std::optional<WindowInfo> second = listed(withoutClass->id());
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->bundleID.has_value());
    EXPECT_EQ(second->appName, QStringLiteral("test_window"));
}

TEST_F(X11Desktop, LeavesOutThisProgramsOwnWindows)
{
    // The process number in the title keeps this window apart from one that another run of the
    // tests has on the same desktop.
    const QByteArray title = "Own window " + QByteArray::number(QCoreApplication::applicationPid());
    OwnWindow own(QRect(500, 500, 200, 120), 0xff00ff, title);
    // The window manager does list it ...
    ASSERT_TRUE(eventually([&] { return connection_->clientTitles().contains(QString::fromUtf8(title)); }));
    // ... but the layer never shows it.
    for (const WindowListing which : { WindowListing::all, WindowListing::onScreen }) {
        // Both listings are gone through after the window manager is known to have the window.
        // Checked earlier, its absence would prove nothing.
        for (const WindowInfo& window : windows().list(which)) {
            EXPECT_NE(window.id, own.id());
            EXPECT_NE(window.pid, QCoreApplication::applicationPid());
        }
    }
}

TEST_F(X11Desktop, ListsWindowsOfAtLeastFortyByForty)
{
    // One window is too small both ways and `wide` in height alone, so a check of the width or of
    // the area would let `wide` through: 400 x 39 is far more than 40 x 40.
    auto small = open(
        options(QStringLiteral("Small 39"), QStringLiteral("size,SizeApp"), { 39, 39 }, { 1300, 100 }));
    auto large = open(
        options(QStringLiteral("Large 40"), QStringLiteral("size,SizeApp"), { 40, 40 }, { 1400, 100 }));
    auto wide = open(
        options(QStringLiteral("Wide 39"), QStringLiteral("size,SizeApp"), { 400, 39 }, { 1300, 200 }));
    ASSERT_TRUE(listed(large->id()));
    // Both narrow ones are managed, so a list that ignored their size would show them.
    ASSERT_TRUE(eventually([&] {
        const QStringList titles = connection_->clientTitles();
        return titles.contains(QStringLiteral("Small 39")) && titles.contains(QStringLiteral("Wide 39"));
    }));
    // The window manager may still be settling a new window, so allow the list to settle too.
    QList<WindowInfo> all;
    // Waits for the two to be absent, not present. `all` is declared outside so that the last list
    // asked for can be printed if the wait runs out.
    const bool leftOut = eventually([&] {
        all = windows().list(WindowListing::all);
        return indexOf(all, small->id()) == -1 && indexOf(all, wide->id()) == -1;
    });
    // What is streamed into an EXPECT is evaluated on failure alone, so this text is not built
    // while the test passes.
    EXPECT_TRUE(leftOut) << [&] {
        std::string listedNow;
        for (const WindowInfo& window : all) {
            listedNow += QStringLiteral("%1 %2x%3; ")
                             .arg(window.title)
                             .arg(window.frame.width())
                             .arg(window.frame.height())
                             .toStdString();
        }
        return listedNow;
    }();
    EXPECT_EQ(listed(large->id())->frame.size(), QSizeF(40, 40));
}

TEST_F(X11Desktop, MinimisedWindowIsNotOnScreenButStillListedAmongAll)
{
    auto window = open(
        options(QStringLiteral("Minimise me"), QStringLiteral("mini,MiniApp"), { 200, 150 }, { 80, 600 }));
    ASSERT_TRUE(listed(window->id()));
    ASSERT_TRUE(window->command(QStringLiteral("minimise")));
    ASSERT_TRUE(
        eventually([&] { return indexOf(windows().list(WindowListing::onScreen), window->id()) == -1; }));
    // Found among all windows once it has left the on-screen list, so being minimised changes
    // `isOnScreen` and does not make the window look closed.
    const std::optional<WindowInfo> hidden = listed(window->id(), WindowListing::all);
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(hidden->isOnScreen);

    // The window can still be resolved, so the failure has to be `windowHidden`; `windowClosed` is
    // for one that cannot be found any more.
    const auto shot = capture().snapshot(windowArea(*hidden, QRectF(10, 10, 50, 50)));
    EXPECT_EQ(shot.failure(), CaptureFailure::windowHidden());
    // Also when it goes between being listed and being shot.
    EXPECT_EQ(desktop_->capturer().shootWindow(window->id(), QRect(10, 10, 50, 50)).failure(),
        CaptureFailure::windowHidden());

    ASSERT_TRUE(window->command(QStringLiteral("restore")));
    EXPECT_TRUE(listed(window->id()));
}

TEST_F(X11Desktop, ResolvesByNumberThenTitleThenTheOnlyWindowOnScreen)
{
    const QString app = QStringLiteral("ResolveApp");
    auto first = open(
        options(QStringLiteral("First"), QStringLiteral("resolve,ResolveApp"), { 200, 150 }, { 100, 400 }));
    auto second = open(
        options(QStringLiteral("Second"), QStringLiteral("resolve,ResolveApp"), { 200, 150 }, { 400, 400 }));
    // Both must be on screen before anything is resolved, since the last rule depends on how many
    // windows the program has there.
    ASSERT_TRUE(listed(first->id()) && listed(second->id()));

    // By number, whatever the title says.
    std::optional<WindowInfo> found
        = windows().resolve(WindowRef { app, app, QStringLiteral("First"), second->id() });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, second->id());

    // By title, although the other window is in front.
    found = windows().resolve(WindowRef { app, app, QStringLiteral("First"), std::nullopt });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, first->id());

    // No title matches: the program's only window on screen, and none while it has two.
    const WindowRef lost { app, app, QStringLiteral("Gone"), std::nullopt };
    // With two windows on screen neither is picked: a guess could give the wrong one.
    EXPECT_FALSE(windows().resolve(lost).has_value());
    // Minimising one leaves a single candidate, because the rule counts windows on screen and not
    // all those the program has.
    ASSERT_TRUE(second->command(QStringLiteral("minimise")));
    ASSERT_TRUE(
        eventually([&] { return indexOf(windows().list(WindowListing::onScreen), second->id()) == -1; }));
    found = windows().resolve(lost);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, first->id());

    // A minimised window is still found by its title.
    found = windows().resolve(WindowRef { app, app, QStringLiteral("Second"), std::nullopt });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, second->id());
    EXPECT_FALSE(found->isOnScreen);
}

TEST_F(X11Desktop, TopTreatsRightAndBottomEdgesAsOutside)
{
    // For a window 200 x 100 the last pixel inside is at offset (199, 99); offsets 200 across and
    // 100 down already belong to what lies beyond.
    auto window = open(
        options(QStringLiteral("Edges"), QStringLiteral("edges,EdgesApp"), { 200, 100 }, { 1500, 800 }));
    const std::optional<WindowInfo> info = listed(window->id());
    ASSERT_TRUE(info);
    const QRectF f = info->frame;
    // 0 stands for no window at that point, as no X window has that number. The checks beyond the
    // edges therefore pass both over the bare desktop and over some other window.
    auto topId = [](const QPointF& at) {
        const std::optional<WindowInfo> top = windows().top(at);
        return top ? top->id : 0u;
    };
    EXPECT_EQ(topId(f.topLeft()), window->id());
    EXPECT_EQ(topId(QPointF(f.x() + f.width() - 1, f.y() + f.height() - 1)), window->id());
    EXPECT_NE(topId(QPointF(f.x() + f.width(), f.y() + 10)), window->id());
    EXPECT_NE(topId(QPointF(f.x() + 10, f.y() + f.height())), window->id());
}

TEST_F(X11Desktop, WindowSnapshotShowsACoveredWindowsOwnPicture)
{
    auto covered = open(options(QStringLiteral("Covered"), QStringLiteral("covered,CoveredApp"), { 400, 300 },
        { 100, 100 }, QStringLiteral("coords 7")));
    const std::optional<WindowInfo> info = listed(covered->id());
    ASSERT_TRUE(info);
    auto cover = open(options(QStringLiteral("Cover"), QStringLiteral("cover,CoverApp"), { 200, 150 },
        { 150, 150 }, QStringLiteral("solid ff0000")));
    const std::optional<WindowInfo> coverInfo = listed(cover->id());
    ASSERT_TRUE(coverInfo);
    // Worked out from the listed frames and not from the places asked for, since the window
    // manager may shift a window to make room for its decorations.
    const QRect hidden = coverInfo->frame.toRect().intersected(info->frame.toRect());
    ASSERT_FALSE(hidden.isEmpty());
    // The cover has to be in front before the screen is read, or the screen would show the covered
    // window and the comparison would say nothing.
    ASSERT_TRUE(eventually([&] {
        const std::optional<WindowInfo> top = windows().top(hidden.center());
        return top && top->id == cover->id();
    }));
    // The screen shows the cover there ...
    EXPECT_EQ(screenPixels(QRect(hidden.center(), QSize(1, 1))).pixel(0, 0) | 0xff000000u, qRgb(255, 0, 0));

    // ... and the snapshot the covered window's own picture.
    const QRect inside = hidden.translated(-info->frame.topLeft().toPoint());
    // `inside` is the hidden part in the covered window's own pixels, so pixel (0, 0) of the
    // snapshot is expected to carry the coordinates of its corner. A red pixel would mean that the
    // cover got into the picture.
    const auto shot = capture().snapshot(windowArea(*info, inside));
    ASSERT_TRUE(shot.ok()) << shot.failure().reason().toStdString();
    EXPECT_EQ(shot.value().image.size(), inside.size());
    EXPECT_EQ(shot.value().window->id, covered->id());
    EXPECT_EQ(
        firstWrongPixel(shot.value().image,
            [&](int x, int y) { return std::optional<QRgb>(coords(inside.x() + x, inside.y() + y, 7)); }),
        "");

    // A picture drawn while covered arrives too.
    ASSERT_TRUE(covered->command(QStringLiteral("fill coords 99")));
    // One snapshot without any waiting: the new picture has to be there as soon as the command has
    // returned.
    const auto redrawn = capture().snapshot(windowArea(*info, inside));
    ASSERT_TRUE(redrawn.ok());
    EXPECT_EQ(
        firstWrongPixel(redrawn.value().image,
            [&](int x, int y) { return std::optional<QRgb>(coords(inside.x() + x, inside.y() + y, 99)); }),
        "");
}

TEST_F(X11Desktop, WindowSnapshotFollowsTheAnchorWhenTheWindowIsResized)
{
    auto window = open(options(QStringLiteral("Resized"), QStringLiteral("resize,ResizeApp"), { 800, 600 },
        { 50, 50 }, QStringLiteral("coords 3")));
    const std::optional<WindowInfo> before = listed(window->id());
    ASSERT_TRUE(before);
    // The numbers below rest on this exact size.
    ASSERT_EQ(before->frame.size(), QSizeF(800, 600));
    // The rectangle ends at (780, 560), which is 20 pixels from the right edge and 40 from the
    // bottom. In the window of 1000 x 700 the same distances put its corner at (1000 - 20 - 80,
    // 700 - 40 - 60) = (900, 600), where the expected colours start.
    const Area area = windowArea(*before, QRectF(700, 500, 80, 60), Corner::bottomRight);

    ASSERT_TRUE(window->command(QStringLiteral("resize 1000 700")));
    ASSERT_TRUE(eventually([&] {
        const std::optional<WindowInfo> now = listed(window->id());
        return now && now->frame.size() == QSizeF(1000, 700);
    }));
    // `area` still holds the old size of 800 x 600; the shift by (200, 100) comes from comparing
    // it with the window's present size.
    const auto shot = capture().snapshot(area);
    ASSERT_TRUE(shot.ok()) << shot.failure().reason().toStdString();
    EXPECT_EQ(shot.value().image.size(), QSize(80, 60));
    EXPECT_EQ(firstWrongPixel(shot.value().image,
                  [](int x, int y) { return std::optional<QRgb>(coords(900 + x, 600 + y, 3)); }),
        "");
}

TEST_F(X11Desktop, ClosedWindowGivesWindowClosed)
{
    auto window = open(options(QStringLiteral("Closing"), QStringLiteral("closing,ClosingApp"), { 200, 150 },
        { 300, 700 }, QStringLiteral("coords 1")));
    const std::optional<WindowInfo> info = listed(window->id());
    ASSERT_TRUE(info);
    const Area area = windowArea(*info, QRectF(10, 10, 50, 40));
    // The same area works while the window is open, so the failure further down comes from its
    // closing.
    ASSERT_TRUE(capture().snapshot(area).ok());

    window->quit();
    // Resolving falls back from the number to the title and then to the program's only window on
    // screen. It comes to nothing here because ClosingApp has no other window.
    ASSERT_TRUE(eventually([&] { return !windows().resolve(*area.window).has_value(); }));
    const auto shot = capture().snapshot(area);
    EXPECT_EQ(shot.failure(), CaptureFailure::windowClosed());
    // A number that no longer names any window, asked of the window system directly.
    EXPECT_EQ(desktop_->capturer().shootWindow(info->id, QRect(0, 0, 10, 10)).failure(),
        CaptureFailure::windowClosed());
}

TEST_F(X11Desktop, ScreenAreaOffEveryScreenFails)
{
    Area area;
    area.basis = Area::Basis::screen;
    area.rect = QRectF(5000, 5000, 100, 100);
    const auto shot = capture().snapshot(area);
    ASSERT_FALSE(shot.ok());
    EXPECT_EQ(
        shot.failure().reason(), QStringLiteral("Could not take a snapshot: the area is off the screen"));
}

// The session is read once, when the process starts: this runs in a process of its own, started
// as in a Wayland session (test_x11_wayland_session), and is passed over in any other.
TEST_F(X11Desktop, WaylandSessionWithholdsSnapshots)
{
    if (!waylandSession())
        GTEST_SKIP() << "runs in a process started as in a Wayland session";
    // A plain area at the screen's corner, so that nothing but the kind of session can make the
    // snapshot fail.
    Area area;
    area.basis = Area::Basis::screen;
    area.rect = QRectF(0, 0, 100, 100);
    const auto shot = capture().snapshot(area);
    const std::optional<QString> why = desktop_->capturer().withheld();
    EXPECT_EQ(shot.failure(), CaptureFailure::permission());
    ASSERT_TRUE(why);
    // Each says what Tovanel needs instead: an X11 session, not a permission to grant.
    EXPECT_TRUE(why->contains(QStringLiteral("Wayland")));
    EXPECT_TRUE(why->contains(QStringLiteral("X11")));
    const std::optional<QString> noActing = desktop_->input().withheld();
    ASSERT_TRUE(noActing.has_value());
    EXPECT_TRUE(noActing->contains(QStringLiteral("X11")));
}

// A screen area under one of this program's windows shows what lies beneath it: another program's
// window, and the desktop's own background where there is no window.
struct Beneath {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    // A managed window gets its place, order and decorations from the window manager; an
    // override-redirect one is left alone by it. Either kind has to be left out of the picture.
    OwnWindow::Kind kind;
    // Relative to the other program's window: partly over the bare desktop, or wholly inside.
    bool overTheDesktop;
};

class ScreenBeneath : public X11Desktop, public ::testing::WithParamInterface<Beneath> {
protected:
    // Paints the root window with a checker for the life of the object, then black again.
    class DesktopBackground {
    public:
        // The drawing is done by the server into a tile that it then repeats over the root window.
        // Declare the object before the windows of a test, so that it is destroyed after them.
        DesktopBackground()
        {
            xcb_connection_t* c = connection_->raw();
            const xcb_window_t root = connection_->root();
            const xcb_pixmap_t tile = xcb_generate_id(c);
            // The tile has the root's own depth, as the server demands of a background pixmap.
            xcb_create_pixmap(c, connection_->screen()->root_depth, tile, root, 16, 16);
            const xcb_gcontext_t gc = xcb_generate_id(c);
            const uint32_t light[] = { 0xc0c0c0 };
            xcb_create_gc(c, gc, tile, XCB_GC_FOREGROUND, light);
            const xcb_rectangle_t whole { 0, 0, 16, 16 };
            xcb_poly_fill_rectangle(c, tile, gc, 1, &whole);
            const uint32_t dark[] = { 0x404040 };
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, dark);
            // The tile is light all over by now; the two dark squares on its diagonal, columns and
            // rows 0 to 7 and 8 to 15, make the checker.
            const xcb_rectangle_t corners[] = { { 0, 0, 8, 8 }, { 8, 8, 8, 8 } };
            xcb_poly_fill_rectangle(c, tile, gc, 2, corners);
            const uint32_t background[] = { tile };
            xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXMAP, background);
            // A new background is not painted by itself, so the window is cleared. A width and
            // height of 0 reach to the far edges.
            xcb_clear_area(c, 0, root, 0, 0, 0, 0);
            xcb_free_gc(c, gc);
            // The server keeps the tile's pixels for as long as the root's background uses them,
            // so its number can be given up at once.
            xcb_free_pixmap(c, tile);
            // No reply is waited for here, so without the flush the requests could stay in the
            // client's buffer.
            xcb_flush(c);
        }

        ~DesktopBackground()
        {
            xcb_connection_t* c = connection_->raw();
            const uint32_t black[] = { connection_->screen()->black_pixel };
            // Setting a background pixel also replaces the background pixmap, and with it lets go
            // of the tile.
            xcb_change_window_attributes(c, connection_->root(), XCB_CW_BACK_PIXEL, black);
            xcb_clear_area(c, 0, connection_->root(), 0, 0, 0, 0);
            xcb_flush(c);
        }

        static QRgb at(int x, int y)
        {
            // Must match the tile drawn above: dark where x and y fall in the same half of their
            // 16 pixels. (3, 3) and (10, 12) are dark, (3, 10) is light. Takes screen coordinates,
            // as the tiling starts at the root's corner.
            return ((x % 16 < 8) == (y % 16 < 8)) ? qRgb(0x40, 0x40, 0x40) : qRgb(0xc0, 0xc0, 0xc0);
        }
    };
};

TEST_P(ScreenBeneath, LeavesThisProgramsWindowsOut)
{
    // The desktop's background: a 16-pixel checker, so every pixel of it can be checked.
    const DesktopBackground checker;

    auto other = open(options(QStringLiteral("Beneath"), QStringLiteral("beneath,BeneathApp"), { 400, 300 },
        { 1200, 300 }, QStringLiteral("coords 5")));
    const std::optional<WindowInfo> info = listed(other->id());
    ASSERT_TRUE(info);
    const QRect frame = info->frame.toRect();
    // With the frame's left edge at 1200 and a width of 400, `right()` is 1599. The first area
    // then spans columns 1400 to 1699: 200 over the window and 100 past its edge. The second
    // starts 50 pixels inside and, at 200 x 150, ends well within the window.
    const QRect area = GetParam().overTheDesktop ? QRect(frame.right() - 199, frame.top() + 60, 300, 120)
                                                 : QRect(frame.left() + 50, frame.top() + 50, 200, 150);
    // Made 20 pixels larger than the area on each side, in a colour that neither the other window
    // nor the checker has.
    OwnWindow ours(area.adjusted(-20, -20, 20, 20), 0xff00ff, "Ours above", GetParam().kind);
    // Until the screen really shows this window, a snapshot without it would be no proof that it
    // was left out.
    ASSERT_TRUE(eventually([&] {
        return screenPixels(QRect(area.center(), QSize(1, 1))).pixel(0, 0) == qRgb(255, 0, 255);
    })) << "this program's window never showed";

    Area screen;
    screen.basis = Area::Basis::screen;
    screen.rect = area;
    const auto shot = capture().snapshot(screen);
    ASSERT_TRUE(shot.ok()) << shot.failure().reason().toStdString();
    ASSERT_TRUE(shot.value().window);
    // The window named with the picture is the one beneath as well, not the one of ours in front
    // of it.
    EXPECT_EQ(shot.value().window->id, other->id());
    EXPECT_EQ(shot.value().image.size(), area.size());
    // The window manager's frame around the other window is whatever its theme draws: not checked.
    const QRect decorated = frame.adjusted(-40, -40, 40, 40);
    EXPECT_EQ(firstWrongPixel(shot.value().image,
                  [&](int x, int y) -> std::optional<QRgb> {
                      const QPoint at(area.x() + x, area.y() + y);
                      // The other window's content comes first, then the unchecked margin, then
                      // the checker. With the frame ending at column 1599, columns 1600 to 1639
                      // are passed over and 1640 to 1699 must show the desktop.
                      if (frame.contains(at))
                          return coords(at.x() - frame.x(), at.y() - frame.y(), 5);
                      if (decorated.contains(at))
                          return std::nullopt;
                      return DesktopBackground::at(at.x(), at.y());
                  }),
        "");
}

// Both kinds of window are tried over both places, four cases in all.
INSTANTIATE_TEST_SUITE_P(X11Desktop, ScreenBeneath,
    ::testing::Values(Beneath { "ManagedWindowOverAWindow", OwnWindow::Kind::managed, false },
        Beneath { "ManagedWindowOverAWindowAndTheDesktop", OwnWindow::Kind::managed, true },
        Beneath { "UnmanagedWindowOverAWindow", OwnWindow::Kind::overrideRedirect, false },
        Beneath { "UnmanagedWindowOverAWindowAndTheDesktop", OwnWindow::Kind::overrideRedirect, true }),
    [](const ::testing::TestParamInfo<Beneath>& info) { return std::string(info.param.name); });

TEST_F(X11Desktop, WindowInUseIsTheActiveProgramsFrontWindow)
{
    auto window
        = open(options(QStringLiteral("In use"), QStringLiteral("use,UseApp"), { 200, 150 }, { 600, 800 }));
    ASSERT_TRUE(listed(window->id()));
    ASSERT_TRUE(window->command(QStringLiteral("activate")));
    EXPECT_TRUE(eventually([&] {
        const std::optional<WindowInfo> inUse = desktop_->frontWindow().window();
        return inUse && inUse->id == window->id();
    }));

    // With this program in front there is no window in use, even with the other one right behind.
    OwnWindow own(QRect(650, 820, 200, 120), 0x00ff00, "Ours in front");
    // Being in front on the screen is not enough: the window manager has to make this window the
    // active one.
    own.activate();
    xcb_connection_t* c = connection_->raw();
    // The root's property is read directly, so that the wait does not depend on the code under
    // test. Asked too soon, `frontWindow` could still rightly name the other window.
    ASSERT_TRUE(eventually([&] {
        auto active = owned(xcb_get_property_reply(c,
            xcb_get_property(
                c, 0, connection_->root(), connection_->ewmh()->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        return x11::cardinal(active.get()) == own.id();
    }));
    EXPECT_FALSE(desktop_->frontWindow().window().has_value());
}

} // namespace
} // namespace tovanel
