// What taking pictures costs other programs, against a real X server and window manager (run under
// scripts/with-desktop): which windows the X server keeps apart in pixmaps of their own, what it
// keeps for this program's client, and that a picture of a window whose pixmap is new is never what
// lay over it.
#include "capture/capture.h"
#include "platform/x11/x11_capturer.h"
#include "platform/x11/x11_connection.h"

#include "desktop_test.h"
#include "test_window_process.h"

#include <xcb/composite.h>
#include <xcb/res.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace tovanel {
namespace {

using x11::owned;

class Redirects : public DesktopTest {
protected:
    static std::unique_ptr<TestWindowProcess> open(const QString& title, QPoint at, QSize size,
        const QString& fill = QStringLiteral("checker ff0000 800000 8"))
    {
        auto window = std::make_unique<TestWindowProcess>(QStringLiteral(TEST_WINDOW));
        TestWindowProcess::Options options;
        options.title = title;
        options.windowClass = title.toLower() + QStringLiteral(",App");
        options.size = size;
        options.at = at;
        options.fill = fill;
        EXPECT_TRUE(window->start(options)) << window->errors().toStdString();
        return window;
    }

    static std::optional<WindowInfo> listed(quint32 id) { return listedOnScreen(*desktop_, id); }

    static Area areaOf(const WindowInfo& window, const QRectF& rect)
    {
        Area area;
        area.basis = Area::Basis::window;
        area.rect = rect;
        area.windowSize = window.frame.size();
        area.window = WindowRef { window.bundleID, window.appName, window.title, window.id };
        return area;
    }

    // Whether the X server keeps `window` in a pixmap of its own: only then can another client (here
    // the test's own connection) name that pixmap.
    static bool redirected(xcb_window_t window)
    {
        xcb_connection_t* c = connection_->raw();
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        const bool named
            = !owned(xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window, pixmap)));
        if (named)
            xcb_free_pixmap(c, pixmap);
        xcb_flush(c);
        return named;
    }

    // The child of the root that holds `window`: the window manager's frame around it.
    static xcb_window_t frameOf(xcb_window_t window)
    {
        xcb_connection_t* c = connection_->raw();
        for (;;) {
            auto tree = owned(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
            if (!tree || tree->parent == tree->root || tree->parent == XCB_NONE)
                return window;
            window = tree->parent;
        }
    }

    // Every child of the root but this program's own windows (the test draws none).
    static std::vector<xcb_window_t> topLevels()
    {
        xcb_connection_t* c = connection_->raw();
        auto tree = owned(xcb_query_tree_reply(c, xcb_query_tree(c, connection_->root()), nullptr));
        if (!tree)
            return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        return { children, children + xcb_query_tree_children_length(tree.get()) };
    }

    static std::vector<xcb_window_t> redirectedAmong(const std::vector<xcb_window_t>& windows)
    {
        std::vector<xcb_window_t> found;
        for (xcb_window_t window : windows) {
            if (redirected(window))
                found.push_back(window);
        }
        return found;
    }
};

TEST_F(Redirects, NothingWhileNothingIsWatchedAndOnlyTheWatchedWindowWhileItIs)
{
    // Windows of other programs that appear while this program runs, watching nothing.
    auto watched = open(QStringLiteral("Watched"), { 100, 100 }, { 300, 200 });
    auto other = open(QStringLiteral("Other"), { 500, 100 }, { 300, 200 });
    const std::optional<WindowInfo> info = listed(watched->id());
    ASSERT_TRUE(info);
    ASSERT_TRUE(listed(other->id()));
    std::vector<xcb_window_t> all = topLevels();
    all.push_back(watched->id());
    all.push_back(other->id());
    EXPECT_EQ(redirectedAmong(all), std::vector<xcb_window_t>());

    // One picture of a window nobody watches leaves nothing behind either.
    const Capture capture(desktop_->windows(), desktop_->capturer());
    const Area area = areaOf(*info, QRectF(20, 20, 100, 80));
    ASSERT_TRUE(capture.snapshot(area).ok());
    EXPECT_EQ(redirectedAmong(all), std::vector<xcb_window_t>());

    {
        // A watch of the window: its looks keep one memory from its start to its end.
        Capture::Memory watch;
        ASSERT_TRUE(eventually([&] { return capture.look(area, watch).ok(); }));
        EXPECT_EQ(redirectedAmong(all), std::vector<xcb_window_t> { watched->id() });
        EXPECT_FALSE(redirected(frameOf(watched->id())));
        // Many looks and pictures later, still that one window alone.
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(capture.look(area, watch).ok());
        ASSERT_TRUE(capture.snapshot(area).ok());
        EXPECT_EQ(redirectedAmong(all), std::vector<xcb_window_t> { watched->id() });
    }
    // The watch ended. The capturer's request goes on its own connection, which the server may
    // read after the test's question.
    EXPECT_TRUE(eventually([&] { return redirectedAmong(all).empty(); }));
}

TEST_F(Redirects, TwoWatchesOfOneWindowShareItsRedirectUntilTheLastEnds)
{
    auto watched = open(QStringLiteral("Shared"), { 100, 400 }, { 300, 200 });
    const std::optional<WindowInfo> info = listed(watched->id());
    ASSERT_TRUE(info);
    const Capture capture(desktop_->windows(), desktop_->capturer());
    const Area area = areaOf(*info, QRectF(10, 10, 50, 50));
    auto first = std::make_unique<Capture::Memory>();
    Capture::Memory second;
    ASSERT_TRUE(eventually([&] { return capture.look(area, *first).ok(); }));
    ASSERT_TRUE(eventually([&] { return capture.look(area, second).ok(); }));
    first.reset();
    EXPECT_TRUE(redirected(watched->id()));
    second = Capture::Memory {};
    EXPECT_TRUE(eventually([&] { return !redirected(watched->id()); }));
}

TEST_F(Redirects, AWatchedWindowThatClosesIsLetGoOf)
{
    auto closing = open(QStringLiteral("Closing"), { 100, 700 }, { 300, 200 });
    const std::optional<WindowInfo> info = listed(closing->id());
    ASSERT_TRUE(info);
    auto held = desktop_->capturer().holdWindow(info->id);
    ASSERT_TRUE(held);
    ASSERT_TRUE(redirected(info->id));
    closing->quit();
    ASSERT_TRUE(eventually([&] {
        const QList<WindowInfo> all = desktop_->windows().list(WindowListing::all);
        return std::none_of(all.begin(), all.end(), [&](const WindowInfo& w) { return w.id == info->id; });
    }));
    // A new window of another program is not taken for the closed one, whatever number it gets.
    auto next = open(QStringLiteral("Next"), { 100, 700 }, { 300, 200 });
    ASSERT_TRUE(listed(next->id()));
    EXPECT_FALSE(redirected(next->id()));
    held.reset();
    EXPECT_FALSE(redirected(next->id()));
}

// The resources the X server keeps for the client that `connection` is, by type name.
std::map<std::string, uint32_t> resourcesOf(const x11::Connection& asker, const x11::Connection& client)
{
    xcb_connection_t* c = asker.raw();
    const uint32_t base = xcb_get_setup(client.raw())->resource_id_base;
    auto reply
        = owned(xcb_res_query_client_resources_reply(c, xcb_res_query_client_resources(c, base), nullptr));
    std::map<std::string, uint32_t> counts;
    if (!reply)
        return counts;
    xcb_res_type_iterator_t it = xcb_res_query_client_resources_types_iterator(reply.get());
    for (; it.rem > 0; xcb_res_type_next(&it)) {
        auto name = owned(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, it.data->resource_type), nullptr));
        const std::string type = name ? std::string(xcb_get_atom_name_name(name.get()),
                                     size_t(xcb_get_atom_name_name_length(name.get())))
                                      : std::to_string(it.data->resource_type);
        counts[type] = it.data->count;
    }
    return counts;
}

TEST_F(Redirects, TwentyThousandPicturesLeaveTheServersRecordOfThisClientAsItWas)
{
    auto window = open(QStringLiteral("Shot"), { 600, 400 }, { 300, 200 }, QStringLiteral("coords 3"));
    const std::optional<WindowInfo> info = listed(window->id());
    ASSERT_TRUE(info);
    // A capturer on a connection of its own, so that its client's record holds nothing else.
    std::unique_ptr<x11::Connection> own = x11::Connection::open();
    ASSERT_TRUE(own);
    x11::X11Capturer capturer(*own);
    auto held = capturer.holdWindow(info->id);
    ASSERT_TRUE(held);
    const QRect rect(10, 10, 64, 48);
    // The first pictures make what every later one uses again (shared memory, a region).
    ASSERT_TRUE(eventually([&] { return capturer.shootWindow(info->id, rect).ok(); }));
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(capturer.shootWindow(info->id, rect).ok());
        capturer.followWindow(info->id).reset();
    }
    own->drain();
    const std::map<std::string, uint32_t> before = resourcesOf(*connection_, *own);
    ASSERT_FALSE(before.empty()) << "the X server does not answer X-Resource queries";

    for (int i = 0; i < 20'000; ++i) {
        ASSERT_TRUE(capturer.shootWindow(info->id, rect).ok()) << "picture " << i;
        // A watch opens a record of drawing now and then, and drops it.
        if (i % 10 == 0)
            capturer.followWindow(info->id).reset();
    }
    own->drain();
    EXPECT_EQ(resourcesOf(*connection_, *own), before);
}

// A watched window covered by another program's window, whose pixmap is made at its watch's start
// or a moment before it, and whose program repaints at once or late: every picture handed on shows
// the window's own pixels, never the cover's.
struct FirstPicture {
    const char* name;
    // Made ready by a hold taken just before the watch starts, rather than by the watch itself.
    bool heldBefore;
    int lateMs;
};

class FirstPictures : public Redirects, public ::testing::WithParamInterface<FirstPicture> { };

TEST_P(FirstPictures, AreTheWindowsOwnPixelsNeverTheCovers)
{
    // Red in two shades, a picture that is not of one colour; the cover is green.
    auto watched = open(QStringLiteral("Under"), { 200, 200 }, { 400, 300 });
    const std::optional<WindowInfo> info = listed(watched->id());
    ASSERT_TRUE(info);
    auto cover = open(QStringLiteral("Over"), { 150, 150 }, { 500, 400 }, QStringLiteral("solid 00ff00"));
    ASSERT_TRUE(listed(cover->id()));
    ASSERT_TRUE(eventually([&] {
        const std::optional<WindowInfo> top = desktop_->windows().top(info->frame.center());
        return top && top->id == cover->id();
    }));
    ASSERT_TRUE(watched->command(QStringLiteral("late %1").arg(GetParam().lateMs)));

    const Capture capture(desktop_->windows(), desktop_->capturer());
    const Area area = areaOf(*info, QRectF(50, 50, 200, 150));
    std::unique_ptr<CaptureHold> before;
    if (GetParam().heldBefore)
        before = desktop_->capturer().holdWindow(info->id);

    Capture::Memory watch;
    int refused = 0;
    std::string wrong;
    const bool handedOn = eventually([&] {
        const auto shot = capture.look(area, watch);
        if (!shot) {
            EXPECT_EQ(shot.failure(), CaptureFailure::notDrawn());
            ++refused;
            return false;
        }
        const QImage& image = shot.value().image;
        for (int y = 0; y < image.height() && wrong.empty(); ++y) {
            for (int x = 0; x < image.width() && wrong.empty(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qRed(pixel) < 0x80 || qGreen(pixel) != 0 || qBlue(pixel) != 0)
                    wrong = QStringLiteral("(%1, %2) is %3")
                                .arg(x)
                                .arg(y)
                                .arg(image.pixel(x, y), 8, 16)
                                .toStdString();
            }
        }
        return true;
    });
    ASSERT_TRUE(handedOn);
    EXPECT_EQ(wrong, "");
    // A program that repaints late is waited for.
    if (GetParam().lateMs > 0) {
        EXPECT_GT(refused, 0);
    }
    // One picture of it, taken for someone other than a watch, waits for the window as well.
    watch = Capture::Memory {};
    before.reset();
    ASSERT_FALSE(redirected(watched->id()));
    const auto once = capture.snapshot(area);
    ASSERT_TRUE(once.ok()) << once.failure().reason().toStdString();
    EXPECT_EQ(qGreen(once.value().image.pixel(0, 0)), 0);
    EXPECT_GE(qRed(once.value().image.pixel(0, 0)), 0x80);
    EXPECT_FALSE(redirected(watched->id()));
}

INSTANTIATE_TEST_SUITE_P(Redirects, FirstPictures,
    ::testing::Values(FirstPicture { "HeldBeforeRepaintedAtOnce", true, 0 },
        FirstPicture { "HeldBeforeRepaintedLate", true, 400 },
        FirstPicture { "HeldAtTheStartRepaintedAtOnce", false, 0 },
        FirstPicture { "HeldAtTheStartRepaintedLate", false, 400 }),
    [](const ::testing::TestParamInfo<FirstPicture>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tovanel
