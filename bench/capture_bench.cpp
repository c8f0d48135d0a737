// Snapshots and window resolution against the X server's own floor, measured side by side in one
// run (under scripts/with-desktop):
// - a snapshot of a 1920 x 1080 window area against the bare shared-memory read of the same pixels
//   from the same window's pixmap;
// - Windows.resolve with 50 windows on screen, by title and by window number, against one bare
//   round trip to the server;
// - a watch's look at an unchanged 1920 x 1080 window area that keeps its last picture while the
//   server reports nothing drawn, with the change gate's judgement as the engine makes it, against
//   the look that takes the picture, makes its signature and asks the gate every time; and the same
//   look against one bare round trip to the server, which is what it costs at least.
// The ratios of the medians are printed last.

#include "capture/capture.h"
#include "capture/change_gate.h"
#include "capture/signature.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_reply.h"

#include "counting_capturer.h"
#include "desktop_scene.h"
#include "median_reporter.h"
#include "test_window_process.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThread>

#include <xcb/composite.h>
#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tovanel;
using x11::owned;

constexpr int windowCount = 50;

struct Scene : DesktopScene {
    WindowInfo big;
    WindowRef lastRef;
    quint32 lastId = 0;
};

Scene* scene = nullptr;

std::optional<WindowInfo> waitUntilListed(quint32 id)
{
    for (int attempt = 0; attempt < 400; ++attempt) {
        for (const WindowInfo& window : scene->desktop->windows().list(WindowListing::onScreen)) {
            if (window.id == id)
                return window;
        }
        QThread::msleep(25);
    }
    return std::nullopt;
}

bool setUp()
{
    scene = new Scene;
    if (!scene->open())
        return false;
    TestWindowProcess::Options options;
    options.title = QStringLiteral("Big");
    options.windowClass = QStringLiteral("big,BigApp");
    options.size = QSize(1920, 1080);
    options.at = QPoint(0, 0);
    options.fill = QStringLiteral("coords 1");
    auto big = std::make_unique<TestWindowProcess>(QStringLiteral(TEST_WINDOW));
    if (!big->start(options))
        return false;
    const std::optional<WindowInfo> info = waitUntilListed(big->id());
    if (!info || info->frame.size() != QSizeF(1920, 1080)) {
        std::fprintf(stderr, "the big window is not 1920 x 1080 on screen\n");
        return false;
    }
    scene->big = *info;
    scene->windows.push_back(std::move(big));

    for (int i = 1; i < windowCount; ++i) {
        options.title = QStringLiteral("Small %1").arg(i);
        options.windowClass = QStringLiteral("small,SmallApp%1").arg(i % 5);
        options.size = QSize(120, 80);
        options.at = QPoint(40 + (i % 10) * 150, 40 + (i / 10) * 120);
        options.fill = QStringLiteral("solid 204060");
        if (!scene->start(options))
            return false;
    }
    if (!waitUntilListed(scene->windows.back()->id()))
        return false;
    // The window resolved is found by program and title, the search that reads the most.
    const QString app = QStringLiteral("SmallApp%1").arg((windowCount - 1) % 5);
    scene->lastRef = WindowRef { app, app, QStringLiteral("Small %1").arg(windowCount - 1), std::nullopt };
    scene->lastId = scene->windows.back()->id();
    return true;
}

void BM_Snapshot1080(benchmark::State& state)
{
    const Capture capture(scene->desktop->windows(), scene->desktop->capturer());
    Area area;
    area.basis = Area::Basis::window;
    area.rect = QRectF(0, 0, 1920, 1080);
    area.windowSize = QSizeF(1920, 1080);
    area.window = WindowRef { scene->big.bundleID, scene->big.appName, scene->big.title, scene->big.id };
    for (auto _ : state) {
        const auto shot = capture.snapshot(area);
        if (!shot.ok()) {
            state.SkipWithError(shot.failure().reason().toStdString().c_str());
            break;
        }
        benchmark::DoNotOptimize(shot.value().image.constBits());
    }
}
BENCHMARK(BM_Snapshot1080)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

Area bigArea()
{
    Area area;
    area.basis = Area::Basis::window;
    area.rect = QRectF(0, 0, 1920, 1080);
    area.windowSize = QSizeF(1920, 1080);
    area.window = WindowRef { scene->big.bundleID, scene->big.appName, scene->big.title, scene->big.id };
    return area;
}

// A look as it was before the server's reports of drawing were used: every look takes the picture,
// makes its signature and asks the gate.
void BM_LookTakingThePicture1080(benchmark::State& state)
{
    const Capture capture(scene->desktop->windows(), scene->desktop->capturer());
    const Area area = bigArea();
    ChangeGate gate = ChangeGate::fresh(false);
    for (auto _ : state) {
        const auto shot = capture.snapshot(area);
        if (!shot.ok()) {
            state.SkipWithError(shot.failure().reason().toStdString().c_str());
            break;
        }
        const std::optional<Signature> signature = Signature::of(shot.value().image);
        if (!signature) {
            state.SkipWithError("no signature");
            break;
        }
        benchmark::DoNotOptimize(gate.admit(*signature));
    }
}
BENCHMARK(BM_LookTakingThePicture1080)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

// A watch's look at the same unchanged area, keeping its picture while nothing is drawn there.
void BM_LookUnchanged1080(benchmark::State& state)
{
    CountingCapturer counting(scene->desktop->capturer());
    const Capture capture(scene->desktop->windows(), counting);
    const Area area = bigArea();
    Capture::Memory memory;
    // The first look takes the picture.
    if (!capture.look(area, memory).ok()) {
        state.SkipWithError("the first look failed");
        return;
    }
    // As the engine's look: the gate judges every signature, the same one look after look.
    ChangeGate gate = ChangeGate::fresh(false);
    for (auto _ : state) {
        const auto shot = capture.look(area, memory);
        if (!shot.ok() || !shot.value().signature) {
            state.SkipWithError(shot.ok() ? "no signature" : shot.failure().reason().toStdString().c_str());
            break;
        }
        benchmark::DoNotOptimize(gate.admit(*shot.value().signature));
    }
    state.counters["pictures"] = counting.shots;
}
BENCHMARK(BM_LookUnchanged1080)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

void BM_RawShmGetImage1080(benchmark::State& state)
{
    xcb_connection_t* c = scene->connection->raw();
    const size_t bytes = size_t(1920) * 1080 * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* memory = shmat(id, nullptr, 0);
    const uint32_t segment = xcb_generate_id(c);
    xcb_shm_attach(c, segment, uint32_t(id), 0);
    // The same pixels the snapshot reads: the big window's own pixmap.
    xcb_composite_redirect_window(c, scene->big.id, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_composite_name_window_pixmap(c, scene->big.id, pixmap);
    for (auto _ : state) {
        auto reply = owned(xcb_shm_get_image_reply(c,
            xcb_shm_get_image(c, pixmap, 0, 0, 1920, 1080, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
            nullptr));
        if (!reply) {
            state.SkipWithError("shm get image failed");
            break;
        }
        benchmark::DoNotOptimize(memory);
    }
    xcb_free_pixmap(c, pixmap);
    xcb_shm_detach(c, segment);
    xcb_flush(c);
    shmdt(memory);
    shmctl(id, IPC_RMID, nullptr);
}
BENCHMARK(BM_RawShmGetImage1080)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

void resolve(benchmark::State& state, const WindowRef& ref)
{
    const Windows& windows = scene->desktop->windows();
    for (auto _ : state) {
        const std::optional<WindowInfo> found = windows.resolve(ref);
        if (!found) {
            state.SkipWithError("the window was not resolved");
            break;
        }
        benchmark::DoNotOptimize(found->id);
    }
}

// Found by program and title: every window's properties are read.
void BM_Resolve50WindowsByTitle(benchmark::State& state)
{
    resolve(state, scene->lastRef);
}
BENCHMARK(BM_Resolve50WindowsByTitle)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

// Found by the window number the engine keeps after each snapshot: the usual case while watching.
void BM_Resolve50WindowsByNumber(benchmark::State& state)
{
    WindowRef ref = scene->lastRef;
    ref.windowID = scene->lastId;
    resolve(state, ref);
}
BENCHMARK(BM_Resolve50WindowsByNumber)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

void BM_OneRoundTrip(benchmark::State& state)
{
    measureRoundTrip(state, scene->connection->raw());
}
BENCHMARK(BM_OneRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp())
        return 1;
    tovanel::MedianReporter reporter([](const tovanel::MedianReporter& r) {
        r.printRatio("snapshot of a 1920x1080 window area", "BM_Snapshot1080", "raw xcb_shm_get_image",
            "BM_RawShmGetImage1080", "ms");
        r.printRatio("unchanged 1920x1080 look keeping its picture", "BM_LookUnchanged1080",
            "look taking the picture", "BM_LookTakingThePicture1080", "us");
        r.printRatio("unchanged 1920x1080 look keeping its picture", "BM_LookUnchanged1080", "one round trip",
            "BM_OneRoundTrip", "us");
        r.printRatio("Windows.resolve by title with 50 windows", "BM_Resolve50WindowsByTitle",
            "one round trip", "BM_OneRoundTrip", "us");
        r.printRatio("Windows.resolve by number with 50 windows", "BM_Resolve50WindowsByNumber",
            "one round trip", "BM_OneRoundTrip", "us");
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    delete scene;
    return 0;
}
