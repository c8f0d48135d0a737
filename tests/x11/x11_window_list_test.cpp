// The window list kept between calls and kept true by the server's events, against a real X server
// and window manager (run under scripts/with-desktop): after every kind of change its first answer
// is the same as a fresh listing's, and the next look sees the change.
#include "capture/capture.h"
#include "platform/x11/x11_windows.h"

#include "desktop_test.h"
#include "test_window_process.h"

#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tovanel {

// Failures print a window as its fields.
inline void PrintTo(const WindowInfo& window, std::ostream* out)
{
    *out << window.id << " " << window.pid << " "
         << window.bundleID.value_or(QStringLiteral("-")).toStdString() << " " << window.appName.toStdString()
         << " \"" << window.title.toStdString() << "\" (" << window.frame.x() << ", " << window.frame.y()
         << ", " << window.frame.width() << " x " << window.frame.height() << ")"
         << (window.isOnScreen ? " on screen" : " hidden");
}

namespace {

class KeptWindowList : public DesktopTest {
protected:
    static std::unique_ptr<TestWindowProcess> open(const QString& title, QPoint at)
    {
        TestWindowProcess::Options options;
        options.title = title;
        options.windowClass = QStringLiteral("kept,KeptApp");
        options.size = QSize(220, 160);
        options.at = at;
        options.fill = QStringLiteral("coords 5");
        auto window = std::make_unique<TestWindowProcess>(QStringLiteral(TEST_WINDOW));
        EXPECT_TRUE(window->start(options)) << window->errors().toStdString();
        return window;
    }

    // Every window read afresh, property by property, with nothing kept.
    static QList<WindowInfo> fresh(const x11::X11Windows& windows, WindowListing which)
    {
        return x11::X11Windows::listed(windows.clients(), which);
    }

    static std::optional<WindowInfo> find(const QList<WindowInfo>& list, quint32 id)
    {
        for (const WindowInfo& window : list) {
            if (window.id == id)
                return window;
        }
        return std::nullopt;
    }

    static int indexOf(const QList<WindowInfo>& list, quint32 id)
    {
        for (int i = 0; i < list.size(); ++i) {
            if (list[i].id == id)
                return i;
        }
        return -1;
    }

    // Waits until a fresh listing shows what a change should bring and stays so for a moment (the
    // window manager finishes in its own time), without asking the kept list anything meanwhile.
    static bool settled(
        const x11::X11Windows& windows, const std::function<bool(const QList<WindowInfo>&)>& seen)
    {
        return eventually([&] {
            const QList<WindowInfo> first = fresh(windows, WindowListing::all);
            if (!seen(first))
                return false;
            QThread::msleep(100);
            return fresh(windows, WindowListing::all) == first;
        });
    }
};

struct ListChange {
    const char* what;
    std::function<bool()> make;
    std::function<bool(const QList<WindowInfo>&)> seen;
};

TEST_F(KeptWindowList, AgreesWithAFreshListingAfterEveryKindOfChange)
{
    auto first = open(QStringLiteral("Kept first"), { 120, 120 });
    auto second = open(QStringLiteral("Kept second"), { 520, 120 });
    std::unique_ptr<TestWindowProcess> third;
    const quint32 firstId = first->id();
    const quint32 secondId = second->id();
    quint32 thirdId = 0;

    // A list of its own, on the test's connection: it starts with a fresh listing.
    const x11::X11Windows kept(*connection_);
    ASSERT_TRUE(settled(kept, [&](const QList<WindowInfo>& all) {
        return find(all, firstId) && find(all, secondId) && find(all, firstId)->isOnScreen
            && find(all, secondId)->isOnScreen;
    }));
    ASSERT_EQ(kept.list(WindowListing::all), fresh(kept, WindowListing::all));
    const QRectF firstFrame = find(kept.list(WindowListing::all), firstId)->frame;

    const std::vector<ListChange> changes {
        { "rename", [&] { return first->command(QStringLiteral("title Kept renamed \u2713")); },
            [&](const QList<WindowInfo>& all) {
                return find(all, firstId)
                    && find(all, firstId)->title == QStringLiteral("Kept renamed \u2713");
            } },
        { "move", [&] { return first->command(QStringLiteral("move 300 420")); },
            [&](const QList<WindowInfo>& all) {
                return find(all, firstId) && find(all, firstId)->frame.topLeft() != firstFrame.topLeft();
            } },
        { "resize", [&] { return second->command(QStringLiteral("resize 300 210")); },
            [&](const QList<WindowInfo>& all) {
                return find(all, secondId) && find(all, secondId)->frame.size() == QSizeF(300, 210);
            } },
        { "raise", [&] { return first->command(QStringLiteral("activate")); },
            [&](const QList<WindowInfo>& all) {
                return indexOf(all, firstId) >= 0 && indexOf(all, firstId) < indexOf(all, secondId);
            } },
        { "minimise", [&] { return second->command(QStringLiteral("minimise")); },
            [&](const QList<WindowInfo>& all) {
                return find(all, secondId) && !find(all, secondId)->isOnScreen;
            } },
        { "restore", [&] { return second->command(QStringLiteral("restore")); },
            [&](const QList<WindowInfo>& all) {
                return find(all, secondId) && find(all, secondId)->isOnScreen;
            } },
        { "new window",
            [&] {
                third = open(QStringLiteral("Kept third"), { 900, 300 });
                thirdId = third->id();
                return thirdId != 0;
            },
            [&](const QList<WindowInfo>& all) {
                return find(all, thirdId) && find(all, thirdId)->isOnScreen;
            } },
        { "close",
            [&] {
                third->quit();
                return true;
            },
            [&](const QList<WindowInfo>& all) { return !find(all, thirdId); } },
    };

    for (const ListChange& change : changes) {
        SCOPED_TRACE(change.what);
        ASSERT_TRUE(change.make());
        ASSERT_TRUE(settled(kept, change.seen));
        // The first answer after the change, with nothing asked of the kept list since it began.
        EXPECT_EQ(kept.list(WindowListing::all), fresh(kept, WindowListing::all));
        EXPECT_EQ(kept.list(WindowListing::onScreen), fresh(kept, WindowListing::onScreen));
    }
}

TEST_F(KeptWindowList, TheNextLookSeesARenameAMoveACloseAndANewWindow)
{
    const Windows& windows = desktop_->windows();
    const x11::X11Windows freshReader(*connection_);
    const Capture capture(windows, desktop_->capturer());
    auto window = open(QStringLiteral("Looked at"), { 200, 200 });
    ASSERT_TRUE(settled(freshReader, [&](const QList<WindowInfo>& all) {
        return find(all, window->id()) && find(all, window->id())->isOnScreen;
    }));
    Area area;
    area.basis = Area::Basis::window;
    area.rect = QRectF(10, 10, 100, 80);
    area.windowSize = QSizeF(220, 160);
    area.window = WindowRef { QStringLiteral("KeptApp"), QStringLiteral("KeptApp"),
        QStringLiteral("Looked at"), window->id() };
    Capture::Memory memory;
    auto look = [&] { return capture.look(area, memory); };
    const auto before = look();
    ASSERT_TRUE(before.ok()) << before.failure().reason().toStdString();
    ASSERT_TRUE(look().ok());

    // The program has renamed its window by the time it answers: no waiting.
    ASSERT_TRUE(window->command(QStringLiteral("title Looked at again")));
    const auto renamed = look();
    ASSERT_TRUE(renamed.ok());
    EXPECT_EQ(renamed.value().window->title, QStringLiteral("Looked at again"));

    // The window manager moves it in its own time: the next look after it did sees it.
    ASSERT_TRUE(window->command(QStringLiteral("move 600 500")));
    ASSERT_TRUE(settled(freshReader, [&](const QList<WindowInfo>& all) {
        return find(all, window->id())
            && find(all, window->id())->frame.topLeft() != before.value().window->frame.topLeft();
    }));
    const auto moved = look();
    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(moved.value().window->frame, find(fresh(freshReader, WindowListing::all), window->id())->frame);

    // A new window of the same program is found by its title at the next resolving.
    auto other = open(QStringLiteral("Looked at too"), { 700, 100 });
    ASSERT_TRUE(settled(
        freshReader, [&](const QList<WindowInfo>& all) { return find(all, other->id()).has_value(); }));
    const std::optional<WindowInfo> found = windows.resolve(WindowRef { QStringLiteral("KeptApp"),
        QStringLiteral("KeptApp"), QStringLiteral("Looked at too"), std::nullopt });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, other->id());

    // Closed first, so that the window closed next is not stood in for by its program's only other one.
    const quint32 otherId = other->id();
    other->quit();
    ASSERT_TRUE(settled(freshReader, [&](const QList<WindowInfo>& all) { return !find(all, otherId); }));

    const quint32 closedId = window->id();
    window->quit();
    ASSERT_TRUE(settled(freshReader, [&](const QList<WindowInfo>& all) { return !find(all, closedId); }));
    area.window->title = QStringLiteral("Looked at again");
    const auto closed = look();
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.failure(), CaptureFailure::windowClosed());
}

// The server gives a closed window's number to the next program's first window. The list tells the
// two apart even when the new one shows the same program, title and place and names no process:
// a reference kept from the first finds the second only by its title, as after a restart, and a
// click meant for the first is not let through into the second.
TEST_F(KeptWindowList, ANumberGivenAgainNamesAnotherWindow)
{
    const auto& windows = dynamic_cast<const x11::X11Windows&>(desktop_->windows());
    const auto start = [] {
        TestWindowProcess::Options options;
        options.title = QStringLiteral("Given again");
        options.windowClass = QStringLiteral("kept,KeptApp");
        options.size = QSize(220, 160);
        options.at = QPoint(300, 300);
        options.withPid = false;
        auto window = std::make_unique<TestWindowProcess>(QStringLiteral(TEST_WINDOW));
        EXPECT_TRUE(window->start(options)) << window->errors().toStdString();
        return window;
    };
    const auto listed = [&windows](quint32 id) {
        std::optional<WindowInfo> found;
        eventually([&] {
            found = find(windows.list(WindowListing::all), id);
            return found && found->isOnScreen;
        });
        return found;
    };

    auto first = start();
    const std::optional<WindowInfo> old = listed(first->id());
    ASSERT_TRUE(old);
    EXPECT_NE(old->life, 0u);
    EXPECT_TRUE(windows.alive(*old));
    WindowRef ref { old->bundleID, old->appName, old->title, std::nullopt };
    keepWindow(ref, *old);
    const QPointF point = old->frame.topLeft() + QPointF(100, 80);
    ASSERT_EQ(desktop_->frontWindow().over(point, *old), FrontOver::clear);

    first->quit();
    ASSERT_TRUE(eventually([] { return connection_->clientTitles().isEmpty(); }));
    EXPECT_TRUE(eventually([&] { return !windows.alive(*old); }));
    auto second = start();
    if (second->id() != old->id)
        GTEST_SKIP() << "the X server gave the next program's window another number (" << second->id()
                     << ", not " << old->id << "), so there is nothing to tell apart";
    const std::optional<WindowInfo> now = listed(second->id());
    ASSERT_TRUE(now);
    EXPECT_EQ(now->frame, old->frame);
    EXPECT_NE(now->life, old->life);
    EXPECT_TRUE(windows.alive(*now));
    EXPECT_FALSE(windows.alive(*old));

    const std::optional<WindowMatch> found = windows.match(ref);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->how, WindowMatch::How::title);
    EXPECT_EQ(found->window.life, now->life);
    EXPECT_EQ(desktop_->frontWindow().over(point, *old), FrontOver::covered);
    EXPECT_EQ(desktop_->frontWindow().over(point, *now), FrontOver::clear);
}

} // namespace
} // namespace tovanel
