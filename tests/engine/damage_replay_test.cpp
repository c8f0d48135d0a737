// The look loop over one scripted sequence of window changes, once with reports of drawing and once
// without: the change gate must hand on the same snapshots at the same looks.
#include "engine_fixture.h"
#include "fake_damage.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

constexpr quint32 windowId = 7;
const QRect watched(0, 0, 200, 100);

// The whole window: a band that tells pictures apart, and a dot far outside the watched part that
// can come and go.
QImage windowPicture(int band, bool dot)
{
    QImage image = picture(band, QSize(400, 300));
    if (dot)
        image.setPixel(300, 200, qRgb(255, 0, 0));
    return image;
}

QRect bandRows(int band)
{
    return QRect(0, band * 10, 400, 10);
}

class ScriptedCapturer final : public Capturer {
public:
    QImage window = windowPicture(0, false);
    FakeDamageLog damage;
    bool reports = false;
    int shots = 0;

    std::optional<QString> withheld() const override { return std::nullopt; }
    QList<Display> displays() const override { return { Display { QRect(0, 0, 1920, 1080) } }; }
    Result<QImage, CaptureFailure> shootWindow(quint32, const QRect& rect) override
    {
        ++shots;
        return window.copy(rect);
    }
    Result<QImage, CaptureFailure> shootScreen(const QRect& rect) override { return shootWindow(0, rect); }
    std::unique_ptr<Damage> followWindow(quint32) override { return reports ? damage.follow() : nullptr; }
};

// One engine with its own clock, window and capturer.
struct World {
    explicit World(bool reports, BehaviorKind kind)
    {
        capturer.reports = reports;
        WindowInfo info;
        info.id = windowId;
        info.bundleID = QStringLiteral("Chat");
        info.appName = QStringLiteral("Chat");
        info.title = QStringLiteral("Room");
        info.frame = QRectF(0, 0, 400, 300);
        info.isOnScreen = true;
        windows.windows = { info };

        Behavior behavior;
        behavior.id = QUuid::createUuid();
        behavior.name = QStringLiteral("Chat");
        behavior.kind = kind;
        behavior.watching = true;
        behavior.minSeconds = 1;
        behavior.area.basis = Area::Basis::window;
        behavior.area.rect = QRectF(watched);
        behavior.area.windowSize = QSizeF(400, 300);
        behavior.area.window = WindowRef { info.bundleID, info.appName, info.title, windowId };
        model.addBehavior(behavior, model.addProject().id);

        engine.setCapture(&capture);
        engine.setTake(
            [this](QUuid, std::shared_ptr<Watch>, Waiting snapshot, CancelToken) -> QCoro::Task<void> {
                handedOn.append({ look, snapshot.signature });
                images.append(snapshot.image);
                co_return;
            });
        engine.sync();
        clock.advanceMs(0);
    }

    // Something drew `where` in the window, which now shows `picture`.
    void draw(const QImage& picture, const QRegion& where)
    {
        capturer.window = picture;
        capturer.damage.draw(where);
    }

    void nextLook()
    {
        ++look;
        clock.advanceMs(1000);
    }

    FakeClock clock;
    AppModel model { nullptr };
    FakeWindows windows;
    ScriptedCapturer capturer;
    Capture capture { windows, capturer };
    Engine engine { &model, nullptr, clock };
    int look = 0;
    QList<std::pair<int, Signature>> handedOn;
    QList<QImage> images;
};

// Each step changes the window (or nothing) and is followed by one look.
using Step = std::function<void(World&)>;

Step nothing()
{
    return [](World&) {};
}
Step showBand(int band, int was)
{
    return [=](World& world) {
        world.draw(windowPicture(band, false), QRegion(bandRows(band)) + bandRows(was));
    };
}

QList<Step> script()
{
    QList<Step> steps;
    auto repeat = [&steps](int times, const Step& step) {
        for (int i = 0; i < times; ++i)
            steps.append(step);
    };
    repeat(3, nothing());
    steps.append(showBand(1, 0));
    repeat(4, nothing());
    // Drawn again with the same pixels: a report, but no change.
    steps.append([](World& world) { world.draw(world.capturer.window, QRegion(watched)); });
    repeat(2, nothing());
    // A picture that changes at every look.
    steps.append(showBand(2, 1));
    steps.append(showBand(3, 2));
    steps.append(showBand(4, 3));
    steps.append(showBand(5, 4));
    repeat(3, nothing());
    // Drawing outside the watched part only.
    steps.append([](World& world) { world.draw(windowPicture(5, true), QRegion(300, 200, 1, 1)); });
    repeat(2, nothing());
    steps.append([](World& world) { world.capturer.damage.lose(); });
    // Back to a picture that was handed on before.
    steps.append(showBand(1, 5));
    repeat(6, nothing());
    // The window grows; the watched part keeps its pixels.
    steps.append([](World& world) { world.windows.windows[0].frame.setWidth(420); });
    repeat(3, nothing());
    steps.append(showBand(6, 1));
    // Long enough for the ten-second guard.
    repeat(12, nothing());
    steps.append(showBand(0, 6));
    repeat(3, nothing());
    return steps;
}

class DamageReplay : public ::testing::TestWithParam<BehaviorKind> { };

TEST_P(DamageReplay, TheGateHandsOnTheSameSnapshotsWithAndWithoutReportsOfDrawing)
{
    World plain(false, GetParam());
    World reported(true, GetParam());
    for (const Step& step : script()) {
        step(plain);
        step(reported);
        plain.nextLook();
        reported.nextLook();
    }
    ASSERT_GE(plain.handedOn.size(), 4);
    EXPECT_EQ(reported.handedOn, plain.handedOn);
    // Keyed by behaviors of their own worlds.
    EXPECT_EQ(reported.engine.lastChange().values(), plain.engine.lastChange().values());
    // Every look of the plain world took a picture; the reported one only where something was drawn.
    EXPECT_EQ(plain.capturer.shots, plain.look + 1);
    EXPECT_LT(reported.capturer.shots * 2, plain.capturer.shots);
}

// A picture handed on is not kept besides: a look asked for with nothing drawn since takes it anew,
// and hands on the window as it is.
TEST_P(DamageReplay, AWatchKeepsNoPictureItHandedOnAndTakesItAgainWhenAskedFor)
{
    World world(true, GetParam());
    for (int i = 0; i < 3; ++i)
        world.nextLook();
    ASSERT_EQ(world.handedOn.size(), 1);
    EXPECT_FALSE(world.images.first().isNull());
    EXPECT_EQ(world.capturer.shots, 1);
    world.images.clear();
    const std::shared_ptr<Watch> watch
        = world.engine.watch(world.model.projects().first().behaviors.first().id);
    ASSERT_TRUE(watch);
    ASSERT_TRUE(watch->lastPicture.snapshot.has_value());
    EXPECT_TRUE(watch->lastPicture.snapshot->image.isNull());

    // A change the reports of drawing missed shows in the picture taken anew.
    world.capturer.window = windowPicture(1, false);
    watch->forceLook = true;
    world.nextLook();
    ASSERT_EQ(world.handedOn.size(), 2);
    EXPECT_EQ(world.capturer.shots, 2);
    ASSERT_FALSE(world.images.first().isNull());
    EXPECT_EQ(world.images.first(), windowPicture(1, false).copy(watched));
    EXPECT_TRUE(watch->lastPicture.snapshot->image.isNull());
}

INSTANTIATE_TEST_SUITE_P(Engine, DamageReplay,
    ::testing::Values(BehaviorKind::translation, BehaviorKind::identification), [](const auto& info) {
        return info.param == BehaviorKind::translation ? std::string("translation")
                                                       : std::string("identification");
    });

} // namespace
} // namespace tovanel
