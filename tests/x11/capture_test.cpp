/*
 * Drives Capture against two in-memory fakes, one listing windows and one in place of the window
 * system, and checks which rectangle is asked for, which failure comes back and when an earlier
 * picture is given again. Tests change the fakes' public fields between calls, then read the
 * recorded shots, holds and damage records. The helpers take() and look() build a new Capture for
 * each call, so whatever must outlast a look is carried in a Capture::Memory that the test owns.
 * The tests of rounding and one-colour detection need no fakes and pass values straight to static
 * functions.
 */
#include "capture/capture.h"

#include "fake_damage.h"

#include <QColor>

#include <gtest/gtest.h>

#include <functional>

namespace tovanel {
namespace {

class FakeWindows final : public Windows {
public:
    QList<WindowInfo> windows;

    QList<WindowInfo> list(WindowListing which) const override
    {
        QList<WindowInfo> listed;
        for (const WindowInfo& window : windows) {
            // Under `onScreen` a minimised window looks the same as no window; listing `all` is
            // what lets a hidden window be told from a closed one.
            if (which == WindowListing::all || window.isOnScreen)
                listed.append(window);
        }
        return listed;
    }
};

// Records what it was asked to shoot and answers with a two-colour picture of that size, or with
// the failure it was given.
class FakeCapturer final : public Capturer {
public:
    // While this holds a text, withheld() reports the permission as missing; empty means pictures
    // may be taken.
    std::optional<QString> why;
    // Side by side with unequal heights: the first covers x 0 to 1919, the second 1920 to 3199 but
    // only down to y 1023. The screen area tests depend on these edges.
    QList<Display> screens { Display { QRect(0, 0, 1920, 1080) }, Display { QRect(1920, 0, 1280, 1024) } };
    std::optional<CaptureFailure> fails;
    // Called after a failed shot, to withdraw the permission meanwhile.
    std::function<void()> onShot;
    // The single black pixel matters: a picture of one colour is refused, so an all-white default
    // would fail the tests that expect a snapshot.
    std::function<QImage(const QSize&)> paint = [](const QSize& size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setPixel(0, 0, qRgb(0, 0, 0));
        return image;
    };
    // Filled together with windowIds, so the same index in both lists describes the same shot.
    QList<QRect> windowShots;
    QList<quint32> windowIds;
    QList<QRect> screenShots;
    // Reports of drawing; none at all when `reports` is false.
    FakeDamageLog damage;
    bool reports = true;
    // The holds alive, by window (0 for the screen), in the order they were taken.
    std::shared_ptr<QList<quint32>> holds = std::make_shared<QList<quint32>>();
    // Counts holds ever taken and never goes down, which tells a hold that was kept from one let
    // go of and taken again.
    int holdsTaken = 0;

    std::unique_ptr<CaptureHold> holdWindow(quint32 id) override { return hold(id); }
    std::unique_ptr<CaptureHold> holdScreen() override { return hold(0); }

    std::optional<QString> withheld() const override { return why; }
    std::unique_ptr<Damage> followWindow(quint32) override { return reports ? damage.follow() : nullptr; }
    // The rectangle is not passed on to the log, so sorting out drawing beside the area is left to
    // Capture.
    std::unique_ptr<Damage> followScreen(const QRect&) override
    {
        return reports ? damage.follow() : nullptr;
    }
    QList<Display> displays() const override { return screens; }

    // The request is recorded before the answer is chosen, so failed shots are counted too.
    Result<QImage, CaptureFailure> shootWindow(quint32 id, const QRect& rect) override
    {
        windowIds.append(id);
        windowShots.append(rect);
        return answer(rect.size());
    }

    Result<QImage, CaptureFailure> shootScreen(const QRect& rect) override
    {
        screenShots.append(rect);
        return answer(rect.size());
    }

private:
    class Hold final : public CaptureHold {
    public:
        Hold(std::shared_ptr<QList<quint32>> holds, quint32 id)
            : holds_(std::move(holds))
            , id_(id)
        {
            holds_->append(id_);
        }
        // Removes one entry only, so a second hold on the same window would stay listed.
        ~Hold() override { holds_->removeOne(id_); }

    private:
        // Shared with the fake, so the list still exists for a hold that is destroyed after it.
        std::shared_ptr<QList<quint32>> holds_;
        quint32 id_;
    };

    std::unique_ptr<CaptureHold> hold(quint32 id)
    {
        ++holdsTaken;
        return std::make_unique<Hold>(holds, id);
    }

    // The hook runs first, on each shot, so what it changes is already in force when Capture
    // receives this answer.
    Result<QImage, CaptureFailure> answer(const QSize& size)
    {
        if (onShot)
            onShot();
        if (fails)
            return *fails;
        return paint(size);
    }
};

// On the screen this window covers x 100 to 1100 and y 50 to 750; window areas count from its own
// top left corner instead.
WindowInfo chatWindow(bool onScreen = true)
{
    WindowInfo info;
    info.id = 42;
    info.pid = 1000;
    info.bundleID = QStringLiteral("Chat");
    info.appName = QStringLiteral("Chat");
    info.title = QStringLiteral("Room");
    info.frame = QRectF(100, 50, 1000, 700);
    info.isOnScreen = onScreen;
    return info;
}

// `drawnAt` is the window's size when the area was drawn; comparing it with the present size shows
// how far the anchor corner has moved. The three texts are those of chatWindow(), so the area
// finds that window.
Area windowArea(const QRectF& rect, const QSizeF& drawnAt, Corner anchor)
{
    Area area;
    area.basis = Area::Basis::window;
    area.rect = rect;
    area.windowSize = drawnAt;
    area.anchor = anchor;
    area.window
        = WindowRef { QStringLiteral("Chat"), QStringLiteral("Chat"), QStringLiteral("Room"), std::nullopt };
    return area;
}

Area screenArea(const QRectF& rect)
{
    Area area;
    area.basis = Area::Basis::screen;
    area.rect = rect;
    return area;
}

class Snapshots : public ::testing::Test {
protected:
    Snapshots() { windows.windows = { chatWindow() }; }

    // Nothing is remembered from one call to the next except what the fakes hold.
    Result<Capture::Snapshot, CaptureFailure> take(const Area& area)
    {
        return Capture(windows, capturer).snapshot(area);
    }

    FakeWindows windows;
    FakeCapturer capturer;
};

TEST_F(Snapshots, WithheldPermissionComesBeforeEverything)
{
    // This text does not reach the user: the reason expected below is a fixed sentence. Without
    // the permission check the three areas would end differently, as a closed window, a good
    // picture and an area off the screen.
    capturer.why = QStringLiteral("Wayland");
    windows.windows.clear();
    const Area noWindow = windowArea(QRectF(0, 0, 10, 10), QSizeF(100, 100), Corner::topLeft);
    for (const Area& area :
        { noWindow, screenArea(QRectF(10, 10, 50, 50)), screenArea(QRectF(-900, 0, 5, 5)) }) {
        const auto result = take(area);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.failure(), CaptureFailure::permission());
        EXPECT_EQ(result.failure().reason(),
            QStringLiteral("This session hides other programs' windows from Tovanel"));
    }
    EXPECT_TRUE(capturer.windowShots.isEmpty());
    EXPECT_TRUE(capturer.screenShots.isEmpty());
}

TEST_F(Snapshots, WindowAreaWithoutReferenceOrWindowIsClosed)
{
    Area area = windowArea(QRectF(0, 0, 10, 10), QSizeF(1000, 700), Corner::topLeft);
    // An area with no reference at all must end the same way as one whose reference matches
    // nothing, which the second half tries.
    area.window.reset();
    EXPECT_EQ(take(area).failure(), CaptureFailure::windowClosed());

    windows.windows.clear();
    area = windowArea(QRectF(0, 0, 10, 10), QSizeF(1000, 700), Corner::topLeft);
    EXPECT_EQ(take(area).failure(), CaptureFailure::windowClosed());
    EXPECT_EQ(take(area).failure().reason(), QStringLiteral("Its window is closed"));
}

// A window of the same program under another title, found only as its one window on screen, is
// read when another window may be taken, and counts as the area's window being closed otherwise,
// naming the window that is open instead. The area's own window renamed is still its own.
TEST_F(Snapshots, AnotherWindowOfTheProgramIsReadOnlyWhenTaken)
{
    WindowInfo second = chatWindow();
    second.id = 43;
    second.title = QStringLiteral("Room 2");
    windows.windows = { second };
    Area area = windowArea(QRectF(0, 0, 10, 10), QSizeF(1000, 700), Corner::topLeft);
    // No listed window has id 42 at first, so `second` can be found only through its program.
    area.window->windowID = 42;
    // Refers to the fakes, so the window lists assigned further down are seen by this same object.
    const Capture capture(windows, capturer);

    const auto read = capture.snapshot(area, OtherWindow::taken);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value().window->id, 43u);

    const auto refused = capture.snapshot(area, OtherWindow::refused);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure(), CaptureFailure::windowClosed(QStringLiteral("Chat \u2014 Room 2")));
    EXPECT_EQ(
        refused.failure().reason(), QStringLiteral("Its window is closed. Open instead: Chat \u2014 Room 2"));
    Capture::Memory memory;
    EXPECT_EQ(capture.look(area, memory, OtherWindow::refused).failure(), refused.failure());
    // Only the accepted read took a picture; both refusals came before any shot.
    EXPECT_EQ(capturer.windowIds, QList<quint32> { 43 });

    WindowInfo renamed = chatWindow();
    renamed.title = QStringLiteral("Room, renamed");
    // Both windows are listed now. The renamed one carries the stored id 42, so it must win
    // although its title is no longer the one in the reference.
    windows.windows = { renamed, second };
    const auto own = capture.snapshot(area, OtherWindow::refused);
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(own.value().window->id, 42u);
}

TEST_F(Snapshots, MinimisedWindowIsHidden)
{
    windows.windows = { chatWindow(false) };
    const auto result = take(windowArea(QRectF(0, 0, 10, 10), QSizeF(1000, 700), Corner::topLeft));
    EXPECT_EQ(result.failure(), CaptureFailure::windowHidden());
    EXPECT_EQ(result.failure().reason(), QStringLiteral("Its window is minimised or hidden"));
    EXPECT_TRUE(capturer.windowShots.isEmpty());
}

struct AnchorCase {
    // The corner whose distance to the area stays the same when the window changes size.
    Corner anchor;
    // In the window's own pixels, not those of the screen.
    QRect shot;
};

class Reanchoring : public Snapshots, public ::testing::WithParamInterface<AnchorCase> { };

// The area was drawn at (700, 500, 80, 60) in the window at 800 by 600; the window is 1000 by 700 now.
TEST_P(Reanchoring, KeepsTheDistanceToTheAnchorCorner)
{
    // The window grew by 200 across and 100 down. A right anchor therefore moves x from 700 to 900
    // and a bottom anchor moves y from 500 to 600: the right edge was 800 - 780 = 20 from the
    // corner and is 1000 - 980 = 20 now.
    const auto result = take(windowArea(QRectF(700, 500, 80, 60), QSizeF(800, 600), GetParam().anchor));
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(capturer.windowShots.size(), 1);
    EXPECT_EQ(capturer.windowShots.first(), GetParam().shot);
    EXPECT_EQ(capturer.windowIds.first(), 42u);
    EXPECT_EQ(result.value().window, chatWindow());
    EXPECT_EQ(result.value().image.size(), QSize(80, 60));
}

INSTANTIATE_TEST_SUITE_P(Capture, Reanchoring,
    ::testing::Values(AnchorCase { Corner::topLeft, QRect(700, 500, 80, 60) },
        AnchorCase { Corner::topRight, QRect(900, 500, 80, 60) },
        AnchorCase { Corner::bottomLeft, QRect(700, 600, 80, 60) },
        AnchorCase { Corner::bottomRight, QRect(900, 600, 80, 60) }));

TEST_F(Snapshots, AreaPartlyOutsideTheWindowIsClipped)
{
    ASSERT_TRUE(take(windowArea(QRectF(950, 680, 100, 100), QSizeF(1000, 700), Corner::topLeft)).ok());
    // The area runs to 1050 across and 780 down; cut at 1000 and 700, it keeps 50 by 20.
    EXPECT_EQ(capturer.windowShots.first(), QRect(950, 680, 50, 20));
}

TEST_F(Snapshots, AreaOutsideAShrunkWindowIsHidden)
{
    // Less than one point of the area is left inside the window.
    for (const QRectF& rect : { QRectF(1000, 0, 50, 50), QRectF(999.5, 0, 50, 50), QRectF(0, 699.2, 50, 50),
             QRectF(-60, -60, 50, 50) }) {
        // What is left inside is nothing, half a point of width, 0.8 of a point of height, and
        // nothing again, as the last area ends at -10.
        EXPECT_EQ(take(windowArea(rect, QSizeF(1000, 700), Corner::topLeft)).failure(),
            CaptureFailure::windowHidden())
            << rect.x() << "," << rect.y();
    }
    EXPECT_TRUE(capturer.windowShots.isEmpty());
}

TEST_F(Snapshots, FailuresOfTheWindowSystemPassThrough)
{
    const Area area = windowArea(QRectF(0, 0, 80, 60), QSizeF(1000, 700), Corner::topLeft);
    for (const CaptureFailure& failure : { CaptureFailure::windowClosed(), CaptureFailure::windowHidden(),
             CaptureFailure::failed(QStringLiteral("X error 11")) }) {
        capturer.fails = failure;
        EXPECT_EQ(take(area).failure(), failure);
    }
    // `fails` still holds the last failure of the loop, so this take fails with the same text.
    EXPECT_EQ(take(area).failure().reason(), QStringLiteral("Could not take a snapshot: X error 11"));
}

TEST_F(Snapshots, PlatformErrorAfterThePermissionWentAwayIsPermission)
{
    capturer.fails = CaptureFailure::failed(QStringLiteral("X error 11"));
    // The permission is there when the take begins and goes away during the shot. The platform
    // error is replaced only because Capture asks withheld() again after the failure.
    capturer.onShot = [this] { capturer.why = QStringLiteral("gone"); };
    EXPECT_EQ(take(windowArea(QRectF(0, 0, 80, 60), QSizeF(1000, 700), Corner::topLeft)).failure(),
        CaptureFailure::permission());
    // Lets the next take pass the first permission check; the hook is still set and withdraws the
    // permission again during the screen shot.
    capturer.why.reset();
    EXPECT_EQ(take(screenArea(QRectF(0, 0, 80, 60))).failure(), CaptureFailure::permission());
}

TEST_F(Snapshots, OneColourPictureIsRefused)
{
    // The shot itself succeeds here; it is the content of the picture that leads to the refusal,
    // for both kinds of area.
    capturer.paint = [](const QSize& size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(qRgb(128, 128, 128));
        return image;
    };
    const auto windowShot = take(windowArea(QRectF(0, 0, 80, 60), QSizeF(1000, 700), Corner::topLeft));
    EXPECT_EQ(windowShot.failure(), CaptureFailure::refuses());
    EXPECT_EQ(windowShot.failure().reason(), QStringLiteral("Its window cannot be read"));
    EXPECT_EQ(take(screenArea(QRectF(0, 0, 80, 60))).failure(), CaptureFailure::refuses());
}

TEST_F(Snapshots, ScreenAreaIsTakenFromTheDisplayUnderItsCentre)
{
    // The window now spans both displays, from x 1900 to 2300. The area's centre (2000, 125) lies
    // on the second display and inside the window, and the shot stays in coordinates of the whole
    // screen, not of that display.
    windows.windows.first().frame = QRectF(1900, 0, 400, 400);
    const auto result = take(screenArea(QRectF(1950, 100, 100, 50)));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(capturer.screenShots.first(), QRect(1950, 100, 100, 50));
    ASSERT_TRUE(result.value().window.has_value());
    EXPECT_EQ(result.value().window->id, 42u);
}

TEST_F(Snapshots, ScreenAreaOverTheDesktopHasNoWindow)
{
    // The centre (1550, 925) is right of and below the Chat window, which ends at (1100, 750).
    const auto result = take(screenArea(QRectF(1500, 900, 100, 50)));
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result.value().window.has_value());
}

TEST_F(Snapshots, ScreenAreaIsClippedToItsDisplay)
{
    // Centre on the first display; the part on the second is left out.
    ASSERT_TRUE(take(screenArea(QRectF(1800, 100, 150, 50))).ok());
    // The centre is at x 1875, and 1920 - 1800 leaves 120 of the 150 columns.
    EXPECT_EQ(capturer.screenShots.first(), QRect(1800, 100, 120, 50));
}

TEST_F(Snapshots, ScreenAreaWithItsCentreOffEveryDisplayUsesTheFirst)
{
    // Centre at (1910, 1100): below the first display, left of the second.
    ASSERT_TRUE(take(screenArea(QRectF(1860, 1070, 100, 60))).ok());
    // Cut at 1920 and 1080, the area keeps 60 columns and 10 rows.
    EXPECT_EQ(capturer.screenShots.first(), QRect(1860, 1070, 60, 10));
}

TEST_F(Snapshots, ScreenAreaOffTheScreenFails)
{
    for (const QRectF& rect :
        { QRectF(5000, 5000, 100, 100), QRectF(-100, 10, 100.5, 50), QRectF(10, 1079.5, 50, 50) }) {
        // The second and third areas still overlap the first display by half a point, which is too
        // little for a picture. Unlike a window area, this is a plain failure and not a hidden
        // window.
        const auto result = take(screenArea(rect));
        EXPECT_EQ(result.failure(), CaptureFailure::failed(QStringLiteral("the area is off the screen")));
        EXPECT_EQ(result.failure().reason(),
            QStringLiteral("Could not take a snapshot: the area is off the screen"));
    }
    EXPECT_TRUE(capturer.screenShots.isEmpty());
}

TEST_F(Snapshots, NoDisplayFails)
{
    capturer.screens.clear();
    EXPECT_EQ(take(screenArea(QRectF(0, 0, 10, 10))).failure(),
        CaptureFailure::failed(QStringLiteral("no display")));
}

// ---- Looks that keep the last picture --------------------------------------------------------------

class RememberedLooks : public Snapshots {
protected:
    // The area starts at (10, 10) of the window; the screen area at (300, 200) of the screen.
    Area area = windowArea(QRectF(10, 10, 200, 100), QSizeF(1000, 700), Corner::topLeft);
    // Owns the kept picture, the record of drawing and the hold. As a member of the derived
    // fixture it is destroyed before the fakes they came from.
    Capture::Memory memory;

    // Reads the `area` member anew each time, so a test moves the watch by assigning to it.
    Result<Capture::Snapshot, CaptureFailure> look() { return Capture(windows, capturer).look(area, memory); }
    int shots() const { return int(capturer.windowShots.size() + capturer.screenShots.size()); }
};

// What a change between two looks may touch.
struct Scene {
    // References to the fixture's own members, so that a change is seen by the next look.
    FakeWindows& windows;
    FakeCapturer& capturer;
    Area& area;
};

struct Between {
    // Becomes the end of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    std::function<void(Scene&)> change;
    bool taken;
};

class RememberedLooksBetween : public RememberedLooks, public ::testing::WithParamInterface<Between> { };

// What happened between two looks, and whether the second took a picture. Drawing is in the
// window's own pixels.
TEST_P(RememberedLooksBetween, TakeAPictureOnlyWhenInDoubt)
{
    const auto first = look();
    ASSERT_TRUE(first.ok());
    ASSERT_EQ(shots(), 1);
    Scene scene { windows, capturer, area };
    GetParam().change(scene);
    const auto second = look();
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(shots(), GetParam().taken ? 2 : 1);
    EXPECT_EQ(second.value().signature, Signature::of(second.value().image));
    if (!GetParam().taken) {
        // Copies of a QImage share their cache key until one is changed, so equal keys prove this
        // is the kept picture and not a new one with the same pixels.
        EXPECT_EQ(second.value().image.cacheKey(), first.value().image.cacheKey());
    }
    // Whatever happened, one record follows the window, opened before the picture it vouches for.
    EXPECT_EQ(capturer.damage.live(), 1);
}

// The area covers columns 10 to 209 and rows 10 to 109, so x 210 is the first column outside and
// (209, 109) the last pixel inside. Moving or resizing the window calls for a new picture even
// though the area's place within it stays the same.
INSTANTIATE_TEST_SUITE_P(Capture, RememberedLooksBetween,
    ::testing::Values(Between { "nothing", [](Scene&) {}, false },
        Between { "drawnOutside", [](Scene& t) { t.capturer.damage.draw(QRect(500, 500, 5, 5)); }, false },
        Between { "drawnBesideTheLastColumn",
            [](Scene& t) { t.capturer.damage.draw(QRect(210, 10, 1, 100)); }, false },
        Between { "drawnInside", [](Scene& t) { t.capturer.damage.draw(QRect(209, 109, 1, 1)); }, true },
        Between { "reportLost", [](Scene& t) { t.capturer.damage.lose(); }, true },
        Between { "windowMoved", [](Scene& t) { t.windows.windows[0].frame.translate(5, 0); }, true },
        Between { "windowResized", [](Scene& t) { t.windows.windows[0].frame.setWidth(990); }, true },
        Between { "windowReplaced", [](Scene& t) { t.windows.windows[0].id = 43; }, true },
        Between { "areaMoved", [](Scene& t) { t.area.rect.translate(1, 0); }, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RememberedLooks, AKeptPictureCarriesTheWindowAsItIsNow)
{
    ASSERT_TRUE(look().ok());
    // A new title is no reason for a new picture, but the snapshot must carry the entry from the
    // present list and not the remembered one.
    windows.windows[0].title = QStringLiteral("Room (3)");
    const auto again = look();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(shots(), 1);
    EXPECT_EQ(again.value().window->title, QStringLiteral("Room (3)"));
}

TEST_F(RememberedLooks, AFailedLookForgetsThePicture)
{
    ASSERT_TRUE(look().ok());
    windows.windows[0].isOnScreen = false;
    EXPECT_EQ(look().failure(), CaptureFailure::windowHidden());
    // The record goes with the picture, so the next look has nothing to vouch for it and must
    // shoot although nothing was drawn.
    EXPECT_EQ(capturer.damage.live(), 0);
    windows.windows[0].isOnScreen = true;
    ASSERT_TRUE(look().ok());
    EXPECT_EQ(shots(), 2);

    // A failure of the window system shows only when a picture is taken.
    capturer.fails = CaptureFailure::failed(QStringLiteral("X error 11"));
    capturer.damage.draw(QRect(20, 20, 1, 1));
    EXPECT_FALSE(look().ok());
    capturer.fails.reset();
    ASSERT_TRUE(look().ok());
    // The third shot failed and the fourth followed without further drawing, as the failure had
    // emptied the memory.
    EXPECT_EQ(shots(), 4);

    // A picture of one colour is no picture to keep either.
    capturer.paint = [](const QSize& size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    };
    capturer.damage.draw(QRect(20, 20, 1, 1));
    EXPECT_EQ(look().failure(), CaptureFailure::refuses());
    EXPECT_EQ(look().failure(), CaptureFailure::refuses());
    // Shots five and six: the second refused look shoots again with nothing drawn, so a refused
    // picture was not kept.
    EXPECT_EQ(shots(), 6);
}

// A watch keeps its window ready for pictures from its first look to its end, through failed looks,
// and takes another window, or the screen, in its place only as its area moves there.
TEST_F(RememberedLooks, HoldTheWindowFromTheFirstLookToTheEndThroughFailures)
{
    const Capture capture(windows, capturer);
    EXPECT_TRUE(capture.snapshot(area).ok());
    // A single snapshot takes no hold; only a look, which has a memory to keep it in, does.
    EXPECT_EQ(capturer.holdsTaken, 0);
    ASSERT_TRUE(look().ok());
    EXPECT_EQ(*capturer.holds, QList<quint32> { 42 });

    windows.windows[0].isOnScreen = false;
    EXPECT_EQ(look().failure(), CaptureFailure::windowHidden());
    capturer.fails = CaptureFailure::notDrawn();
    windows.windows[0].isOnScreen = true;
    EXPECT_EQ(look().failure(), CaptureFailure::notDrawn());
    capturer.fails.reset();
    ASSERT_TRUE(look().ok());
    EXPECT_EQ(*capturer.holds, QList<quint32> { 42 });
    // Failed looks drop the picture but not the hold. A count of one shows that it was never let
    // go of and taken again in between.
    EXPECT_EQ(capturer.holdsTaken, 1);

    // The window opened anew: the new one is held before the old one is let go of.
    windows.windows[0].id = 43;
    ASSERT_TRUE(look().ok());
    EXPECT_EQ(*capturer.holds, QList<quint32> { 43 });
    area = screenArea(QRectF(300, 200, 100, 50));
    ASSERT_TRUE(look().ok());
    EXPECT_EQ(*capturer.holds, QList<quint32> { 0 });
    // One hold each for window 42, window 43 and the screen, with the earlier one gone each time.
    EXPECT_EQ(capturer.holdsTaken, 3);

    // Replacing the memory destroys the hold in it, which is how a watch ends.
    memory = Capture::Memory {};
    EXPECT_TRUE(capturer.holds->isEmpty());
}

TEST(CaptureFailures, NotDrawnReadsAsAWindowThatCannotBeRead)
{
    // The user reads the same sentence for both, yet the two stay different values, so code must
    // compare failures and not their reasons.
    EXPECT_EQ(CaptureFailure::notDrawn().reason(), CaptureFailure::refuses().reason());
    EXPECT_NE(CaptureFailure::notDrawn(), CaptureFailure::refuses());
}

TEST_F(RememberedLooks, WithoutReportsOfDrawingEveryLookTakesAPicture)
{
    // Both follow functions now return null, so nothing can show that a kept picture is still
    // true.
    capturer.reports = false;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(look().ok());
    EXPECT_EQ(shots(), 3);
    // A picture that can never be given again is not kept either.
    EXPECT_FALSE(memory.snapshot);
}

TEST_F(RememberedLooks, AScreenAreaIsJudgedInScreenPixels)
{
    area = screenArea(QRectF(300, 200, 100, 50));
    ASSERT_TRUE(look().ok());
    // The area covers x 300 to 399 and y 200 to 249 of the screen. A report at (20, 20) lies
    // outside it, but would fall inside if it were wrongly counted from the area's corner. The
    // later one at (399, 249) hits the last pixel.
    capturer.damage.draw(QRect(20, 20, 5, 5));
    ASSERT_TRUE(look().ok());
    EXPECT_EQ(shots(), 1);
    capturer.damage.draw(QRect(399, 249, 1, 1));
    ASSERT_TRUE(look().ok());
    EXPECT_EQ(shots(), 2);
}

TEST(CapturePixels, RoundsHalvesAwayFromZeroAndTakesAtLeastOnePixel)
{
    const QRect bounds(0, 0, 100, 100);
    // 1.4 becomes 1 and 30.5 becomes 31. Below, 0.3 and 0.2 would round to nothing and are raised
    // to 1. In the last case x 0.6 becomes 1 and 99.4 becomes 99, ending exactly at 100.
    EXPECT_EQ(Capture::pixels(QRectF(10, 20, 1.4, 30.5), bounds), QRect(10, 20, 1, 31));
    EXPECT_EQ(Capture::pixels(QRectF(10, 20, 0.3, 0.2), bounds), QRect(10, 20, 1, 1));
    // Never past the edge, whatever the rounding.
    EXPECT_EQ(Capture::pixels(QRectF(0.6, 0, 99.4, 10), bounds), QRect(1, 0, 99, 10));
}

QImage filled(const QSize& size, QRgb colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(OneColour, UniformPicturesAreOneColour)
{
    for (const QRgb colour : { qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(128, 128, 128) })
        EXPECT_TRUE(Capture::isOneColour(filled(QSize(300, 200), colour)));
    EXPECT_TRUE(Capture::isOneColour(filled(QSize(1, 1), qRgb(3, 4, 5))));
}

TEST(OneColour, ASpanOfThreeLevelsIsOneColourAndFourIsNot)
{
    for (int channel = 0; channel < 3; ++channel) {
        for (const int span : { 3, 4 }) {
            QImage image = filled(QSize(64, 64), qRgb(100, 100, 100));
            // Changes one channel and leaves the others at 100, so each channel must be judged by
            // itself: 103 against 100 still passes as one colour, 104 does not.
            const QRgb other = qRgb(channel == 0 ? 100 + span : 100, channel == 1 ? 100 + span : 100,
                channel == 2 ? 100 + span : 100);
            // The right half, so whole cells of the reduction differ.
            for (int y = 0; y < 64; ++y)
                for (int x = 32; x < 64; ++x)
                    image.setPixel(x, y, other);
            EXPECT_EQ(Capture::isOneColour(image), span == 3) << "channel " << channel << " span " << span;
        }
    }
}

TEST(OneColour, AlphaIsNotCompared)
{
    // The left half is made transparent and the right stays opaque, while red, green and blue are
    // 0 throughout, so alpha is the only difference.
    QImage image(QSize(32, 32), QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(0, 0, 0, 255));
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 32; ++y)
            image.setPixel(x, y, qRgba(0, 0, 0, 0));
    EXPECT_TRUE(Capture::isOneColour(image));
}

TEST(OneColour, SmallAndOddSizedPicturesAreJudgedToo)
{
    QImage image = filled(QSize(3, 2), qRgb(10, 10, 10));
    image.setPixel(2, 1, qRgb(200, 10, 10));
    EXPECT_FALSE(Capture::isOneColour(image));
    QImage wide = filled(QSize(1001, 7), qRgb(10, 10, 10));
    // The blue value differs by 240. With a weight of 1/63 that moves its cell by about 3.8
    // levels, just over the three that still count as one colour.
    wide.setPixel(1000, 6, qRgb(10, 10, 250));
    // Seven rows spread over sixteen cells: each cell is one row high, so the odd pixel weighs 1/63.
    EXPECT_FALSE(Capture::isOneColour(wide));
    // A null image counts as not being of one colour, so a false result does not prove that there
    // is a picture.
    EXPECT_FALSE(Capture::isOneColour(QImage()));
}

TEST(OneColour, OtherPixelFormatsAreRead)
{
    // This format has three bytes to a pixel instead of four, so the pixels cannot be read as they
    // are in the RGB32 pictures above.
    QImage image(QSize(32, 32), QImage::Format_RGB888);
    image.fill(QColor(20, 20, 20));
    EXPECT_TRUE(Capture::isOneColour(image));
    for (int y = 0; y < 32; ++y)
        image.setPixelColor(31, y, QColor(20, 20, 200));
    EXPECT_FALSE(Capture::isOneColour(image));
}

} // namespace
} // namespace tovanel
