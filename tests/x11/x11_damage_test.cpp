// Looks that reuse the last picture while the X server reports nothing drawn, against a real X server
// and window manager (run under scripts/with-desktop).
#include "capture/capture.h"
#include "platform/x11/x11_desktop.h"

#include "counting_capturer.h"
#include "desktop_test.h"
#include "eventually.h"
#include "test_window_process.h"

#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace tovanel {
namespace {

// A plain window of this very process, kept out of the window manager's hands: what one of the
// program's own windows is to the capture layer.
class OwnWindow {
public:
    explicit OwnWindow(const QRect& geometry)
        : c_(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const uint32_t values[] = { 0xff00ff, 1 };
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, int16_t(geometry.x()),
            int16_t(geometry.y()), uint16_t(geometry.width()), uint16_t(geometry.height()), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
            values);
        static const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom
            = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const uint32_t pid = uint32_t(getpid());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
        std::free(atom);
        xcb_map_window(c_, window_);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

    ~OwnWindow()
    {
        xcb_destroy_window(c_, window_);
        xcb_disconnect(c_);
    }

private:
    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
};

constexpr QSize windowSize { 320, 200 };
constexpr QPoint windowAt { 200, 150 };

class DamageLooks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { desktop_ = x11::Desktop::open().release(); }
    static void TearDownTestSuite()
    {
        delete desktop_;
        desktop_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(desktop_, nullptr) << "no X server: run this test through scripts/with-desktop";
        counting_ = std::make_unique<CountingCapturer>(desktop_->capturer());
        window_ = open(QStringLiteral("Watched"), windowAt, QStringLiteral("coords 5"));
        ASSERT_TRUE(window_);
        const std::optional<WindowInfo> info = listed(window_->id());
        ASSERT_TRUE(info);
        area_.basis = Area::Basis::window;
        area_.rect = QRectF(20, 20, 100, 80);
        area_.windowSize = info->frame.size();
        area_.window = WindowRef { info->bundleID, info->appName, info->title, info->id };
    }

    static std::unique_ptr<TestWindowProcess> open(const QString& title, QPoint at, const QString& fill)
    {
        auto window = std::make_unique<TestWindowProcess>(QStringLiteral(TEST_WINDOW));
        TestWindowProcess::Options options;
        options.title = title;
        options.size = windowSize;
        options.at = at;
        options.fill = fill;
        if (!window->start(options)) {
            ADD_FAILURE() << window->errors().toStdString();
            return nullptr;
        }
        return window;
    }

    static std::optional<WindowInfo> listed(quint32 id) { return listedOnScreen(*desktop_, id); }

    // One look, as a watch makes it.
    Result<Capture::Snapshot, CaptureFailure> look(const Area& area)
    {
        return Capture(desktop_->windows(), *counting_).look(area, memory_);
    }
    Result<Capture::Snapshot, CaptureFailure> look() { return look(area_); }

    // The picture kept in the memory is forgotten, as after a failed look; its hold stays.
    void forgetPicture()
    {
        memory_.snapshot.reset();
        memory_.damage.reset();
    }

    // A first look with nothing kept, then looks until they take no picture: the window manager and
    // the window itself repaint in their own time after a window appears or is restacked, and a
    // window held afresh draws itself into its new pixmap before any picture of it is handed on. The
    // count of pictures starts again from 0 there.
    void settle(const Area& area)
    {
        ASSERT_TRUE(eventually([&] { return look(area).ok(); }));
        forgetPicture();
        const int before = counting_->shots;
        ASSERT_TRUE(look(area).ok());
        // The first look of an area always takes its picture.
        ASSERT_EQ(counting_->shots, before + 1);
        // Quiet for a few looks in a row, a tenth of a second in all.
        int quiet = 0;
        ASSERT_TRUE(eventually([&] {
            const int shots = counting_->shots;
            const bool taken = !look(area).ok() || counting_->shots != shots;
            quiet = taken ? 0 : quiet + 1;
            return quiet == 4;
        }));
        counting_->shots = 0;
    }
    void settle() { settle(area_); }

    // The screen over the same part of the watched window as `area_`, which is all that shows there.
    Area screenAreaOverTheWindow() const
    {
        Area screen;
        screen.basis = Area::Basis::screen;
        const QRectF frame = listed(window_->id())->frame;
        screen.rect = QRectF(frame.topLeft() + area_.rect.topLeft(), area_.rect.size());
        return screen;
    }

    bool draw(int x, int y, const QString& colour)
    {
        return window_->command(QStringLiteral("pixel %1 %2 %3").arg(x).arg(y).arg(colour));
    }

    static inline x11::Desktop* desktop_ = nullptr;
    std::unique_ptr<CountingCapturer> counting_;
    std::unique_ptr<TestWindowProcess> window_;
    Area area_;
    Capture::Memory memory_;
};

TEST_F(DamageLooks, AnUndrawnWindowIsNotCopiedAgainAndKeepsItsSignature)
{
    settle();
    forgetPicture();
    const auto first = look();
    ASSERT_TRUE(first.ok()) << first.failure().reason().toStdString();
    ASSERT_TRUE(first.value().signature);
    EXPECT_EQ(first.value().signature, Signature::of(first.value().image));
    EXPECT_EQ(counting_->shots, 1);

    for (int i = 0; i < 3; ++i) {
        const auto again = look();
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(again.value().signature, first.value().signature);
        EXPECT_EQ(again.value().image.cacheKey(), first.value().image.cacheKey());
        EXPECT_EQ(again.value().window, first.value().window);
    }
    EXPECT_EQ(counting_->shots, 1);
}

struct DrawnPixel {
    const char* name;
    QPoint at;
    bool taken;
};

class DamageLooksDrawn : public DamageLooks, public ::testing::WithParamInterface<DrawnPixel> { };

TEST_P(DamageLooksDrawn, OnePixelInsideTheAreaTakesAPictureAndOneOutsideDoesNot)
{
    const QPoint at = GetParam().at;
    settle();
    ASSERT_TRUE(draw(at.x(), at.y(), QStringLiteral("ff00ff")));
    const auto after = look();
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(counting_->shots, GetParam().taken ? 1 : 0);
    if (GetParam().taken) {
        // The area starts at (20, 20) in the window.
        EXPECT_EQ(after.value().image.pixel(at - QPoint(20, 20)) | 0xff000000u, 0xffff00ffu);
    }
    // The record started afresh with that look: the next one is not taken again.
    ASSERT_TRUE(look().ok());
    EXPECT_EQ(counting_->shots, GetParam().taken ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(DamageLooks, DamageLooksDrawn,
    ::testing::Values(DrawnPixel { "inside", QPoint(60, 50), true },
        DrawnPixel { "onTheLastPixel", QPoint(119, 99), true },
        DrawnPixel { "justOutside", QPoint(120, 99), false },
        DrawnPixel { "farOutside", QPoint(300, 190), false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DamageLooks, ACoveredWindowThatDrawsUnderItsCoverIsTakenAgain)
{
    // Another program's window over the watched one: the watched window's own picture is taken, so
    // the cover is not in it.
    const auto cover = open(QStringLiteral("Cover"), windowAt, QStringLiteral("solid 00ff00"));
    ASSERT_TRUE(cover);
    ASSERT_TRUE(listed(cover->id()));
    settle();

    ASSERT_TRUE(draw(40, 40, QStringLiteral("0000ff")));
    const auto after = look();
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(counting_->shots, 1);
    EXPECT_EQ(after.value().image.pixel(20, 20) | 0xff000000u, 0xff0000ffu);
}

// Between two looks the server may give the window new storage for its pixels, without a report of
// drawing: when it is shown again, or resized and given its old size back. Its place and size are as
// before, so only the reports' own events can tell.
TEST_F(DamageLooks, AWindowShownAgainOrResizedAndBackIsTakenAgain)
{
    settle();
    const QRectF before = listed(window_->id())->frame;
    ASSERT_TRUE(window_->command(QStringLiteral("minimise")));
    ASSERT_TRUE(window_->command(QStringLiteral("restore")));
    ASSERT_TRUE(eventually([&] {
        const std::optional<WindowInfo> info = listed(window_->id());
        return info && info->isOnScreen && info->frame == before;
    }));
    const auto shown = look();
    ASSERT_TRUE(shown.ok());
    EXPECT_EQ(counting_->shots, 1);

    settle();
    ASSERT_TRUE(window_->command(QStringLiteral("resize 300 180")));
    ASSERT_TRUE(window_->command(QStringLiteral("resize 320 200")));
    ASSERT_TRUE(eventually([&] { return listed(window_->id())->frame == before; }));
    const auto resized = look();
    ASSERT_TRUE(resized.ok());
    EXPECT_EQ(counting_->shots, 1);
}

TEST_F(DamageLooks, WithoutDamageReportsEveryLookTakesAPicture)
{
    counting_->reports = false;
    ASSERT_TRUE(eventually([&] { return look().ok(); }));
    counting_->shots = 0;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(look().ok());
    EXPECT_EQ(counting_->shots, 4);
}

TEST_F(DamageLooks, AWindowThatMovesResizesHidesOrClosesIsTakenAgain)
{
    settle();
    const QRectF before = listed(window_->id())->frame;

    // Moving a window redraws nothing of it, but a look after any change of its place takes a picture.
    ASSERT_TRUE(window_->command(QStringLiteral("move 260 190")));
    ASSERT_TRUE(eventually([&] { return listed(window_->id())->frame.topLeft() != before.topLeft(); }));
    ASSERT_TRUE(look().ok());
    EXPECT_EQ(counting_->shots, 1);

    settle();
    ASSERT_TRUE(window_->command(QStringLiteral("resize 300 180")));
    ASSERT_TRUE(eventually([&] { return listed(window_->id())->frame.width() == 300; }));
    ASSERT_TRUE(look().ok());
    EXPECT_EQ(counting_->shots, 1);

    settle();
    ASSERT_TRUE(window_->command(QStringLiteral("minimise")));
    const auto hidden = look();
    ASSERT_FALSE(hidden.ok());
    EXPECT_EQ(hidden.failure(), CaptureFailure::windowHidden());
    ASSERT_TRUE(window_->command(QStringLiteral("restore")));
    ASSERT_TRUE(eventually([&] { return listed(window_->id()).has_value(); }));
    ASSERT_TRUE(look().ok());
    EXPECT_EQ(counting_->shots, 1);

    window_->quit();
    const auto closed = look();
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.failure(), CaptureFailure::windowClosed());
}

TEST_F(DamageLooks, AScreenAreaIsTakenAgainOnlyForDrawingInsideIt)
{
    const Area screen = screenAreaOverTheWindow();

    settle(screen);
    ASSERT_TRUE(draw(300, 190, QStringLiteral("ff00ff")));
    ASSERT_TRUE(look(screen).ok());
    EXPECT_EQ(counting_->shots, 0);

    ASSERT_TRUE(draw(60, 50, QStringLiteral("ff00ff")));
    const auto after = look(screen);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(counting_->shots, 1);
    EXPECT_EQ(after.value().image.pixel(40, 30) | 0xff000000u, 0xffff00ffu);
}

TEST_F(DamageLooks, AScreenAreaUnderOneOfThisProgramsWindowsIsAlwaysTaken)
{
    const Area screen = screenAreaOverTheWindow();
    settle(screen);

    {
        // Drawing beneath it never reaches the screen, yet the picture, which leaves it out, shows it.
        const OwnWindow ours(screen.rect.toRect().adjusted(10, 10, -10, -10));
        // The windows beneath it are given pixmaps of their own only now, and drawn into them first.
        ASSERT_TRUE(eventually([&] { return look(screen).ok(); }));
        counting_->shots = 0;
        ASSERT_TRUE(draw(60, 50, QStringLiteral("ff00ff")));
        const auto beneath = look(screen);
        ASSERT_TRUE(beneath.ok());
        EXPECT_EQ(counting_->shots, 1);
        EXPECT_EQ(beneath.value().image.pixel(40, 30) | 0xff000000u, 0xffff00ffu);
        ASSERT_TRUE(look(screen).ok());
        EXPECT_EQ(counting_->shots, 2);
    }
    // Once it has gone, and a picture found none of ours, the reports are trusted again.
    ASSERT_TRUE(look(screen).ok());
    EXPECT_EQ(counting_->shots, 3);
    ASSERT_TRUE(look(screen).ok());
    EXPECT_EQ(counting_->shots, 3);
}

// Every watch keeps its last picture, so many pictures hold their memory at once: none of them may
// be overwritten by the pictures taken after it.
TEST_F(DamageLooks, KeptPicturesKeepTheirPixelsWhileMoreAreTaken)
{
    Capture capture(desktop_->windows(), desktop_->capturer());
    const auto first = capture.snapshot(area_);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(window_->command(QStringLiteral("fill coords 9")));
    QList<QImage> kept;
    for (int i = 0; i < 12; ++i) {
        const auto shot = capture.snapshot(area_);
        ASSERT_TRUE(shot.ok());
        kept.append(shot.value().image);
    }
    // The area starts at (20, 20) of a window painted with blue = 5, then 9.
    EXPECT_EQ(first.value().image.pixel(0, 0) | 0xff000000u, qRgb(20, 20, 5));
    for (const QImage& image : kept)
        EXPECT_EQ(image.pixel(10, 10) | 0xff000000u, qRgb(30, 30, 9));
}

} // namespace
} // namespace tovanel
