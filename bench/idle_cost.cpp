// What watching costs while nothing changes: ten behaviors watch unchanged 1920×1080 areas of a real
// window once a second, through the real X11 window list, capture, signatures and change gate, for
// 60 s; first with every look taking its picture (as without the server's reports of drawing), then
// with looks that keep their picture while nothing is drawn. Prints, for each, the share of one core
// used by this process and by the X server together. First, what ten watches of 640×400 areas of
// that 1920×1080 window add to this process's memory (shared memory with the X server included),
// each keeping its last picture. Run it under a desktop: scripts/with-desktop
// build-rel/bench/bench_idle_cost [seconds]
#include "base/clock.h"
#include "capture/capture.h"
#include "engine/engine.h"
#include "model/app_model.h"
#include "platform/x11/x11_desktop.h"

#include "counting_capturer.h"
#include "process_cpu.h"
#include "test_window_process.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

double ownCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace tovanel;
    using namespace tovanel::bench;
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 60;

    const std::unique_ptr<x11::Desktop> desktop = x11::Desktop::open();
    if (!desktop) {
        std::fprintf(stderr, "no X server: run this under scripts/with-desktop\n");
        return 1;
    }
    const qint64 server = harnessProcess({ "Xvfb", "Xorg" });
    if (server <= 0)
        std::fprintf(stderr, "the X server's process was not found: its share is left out\n");

    TestWindowProcess window(QStringLiteral(TEST_WINDOW));
    TestWindowProcess::Options options;
    options.title = QStringLiteral("Idle chat");
    options.size = QSize(1920, 1080);
    options.at = QPoint(0, 0);
    options.fill = QStringLiteral("coords 7");
    if (!window.start(options)) {
        std::fprintf(stderr, "the test window did not start: %s\n", qPrintable(window.errors()));
        return 1;
    }

    // One run of ten watching behaviors through `capturer`; the share of a core it used, this
    // process and the X server together.
    // With `memory`, areas of 640×400 at ten places, and the growth of this process's memory from
    // before the watches start to the end is printed too.
    auto run = [&](CountingCapturer& capturer, const char* what, double minSeconds, bool memory = false) {
        AppModel model(nullptr);
        const QUuid project = model.addProject().id;
        for (int i = 0; i < 10; ++i) {
            Behavior behavior;
            behavior.id = QUuid::createUuid();
            behavior.name = QStringLiteral("Chat %1").arg(i + 1);
            behavior.kind = BehaviorKind::translation;
            behavior.watching = true;
            behavior.minSeconds = minSeconds;
            behavior.area.basis = Area::Basis::window;
            behavior.area.rect
                = memory ? QRectF((i % 2) * 640, (i / 2) * 130, 640, 400) : QRectF(0, 0, 1920, 1080);
            behavior.area.windowSize = QSizeF(1920, 1080);
            behavior.area.window = WindowRef { QStringLiteral("TestWindow"), QStringLiteral("TestWindow"),
                options.title, window.id() };
            model.addBehavior(behavior, project);
        }

        const double residentBefore = residentMbOf(QStringLiteral("self"));
        Capture capture(desktop->windows(), capturer);
        auto engine = std::make_unique<Engine>(&model, nullptr, Clock::system());
        engine->setCapture(&capture);
        int handedOn = 0;
        engine->setTake(
            [&handedOn](QUuid, std::shared_ptr<Watch>, Waiting, CancelToken) -> QCoro::Task<void> {
                ++handedOn;
                co_return;
            });
        engine->sync();

        // The first looks settle and hand the picture on once; measure after that.
        QEventLoop loop;
        double ownStart = 0;
        double serverStart = 0;
        int shotsStart = 0;
        double share = 0;
        QTimer::singleShot(5000, &loop, [&] {
            ownStart = ownCpuSeconds();
            serverStart = cpuSecondsOf(server);
            shotsStart = capturer.shots;
        });
        QTimer::singleShot(5000 + seconds * 1000, &loop, [&] {
            const double own = ownCpuSeconds() - ownStart;
            const double x = cpuSecondsOf(server) - serverStart;
            share = 100.0 * (own + x) / seconds;
            if (memory) {
                std::printf("%s: 10 behaviors on 640x400 areas of a 1920x1080 window, minSeconds %g: "
                            "%.1f MB more memory after %d s; pictures taken: %d\n",
                    what, minSeconds, residentMbOf(QStringLiteral("self")) - residentBefore, 5 + seconds,
                    capturer.shots);
                std::fflush(stdout);
                loop.quit();
                return;
            }
            std::printf("%s: 10 behaviors on unchanged 1920x1080 window areas, minSeconds %g, %d s: "
                        "%.2f s of CPU here and %.2f s in the X server, %.3f%% of one core; "
                        "pictures taken: %d; pictures handed on to be read: %d\n",
                what, minSeconds, seconds, own, x, share, capturer.shots - shotsStart, handedOn);
            std::fflush(stdout);
            loop.quit();
        });
        loop.exec();
        engine.reset();
        // Let the cancelled loops wind down before the next run.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
        return share;
    };

    // First, before any picture has left segments of shared memory behind; each watch keeps its
    // last picture, as in the program.
    CountingCapturer kept(desktop->capturer());
    run(kept, "memory of ten watches", 1, true);

    CountingCapturer taking(desktop->capturer());
    taking.reports = false;
    const double before = run(taking, "every look takes its picture", 1);
    CountingCapturer keeping(desktop->capturer());
    const double after = run(keeping, "looks keep their picture while nothing is drawn", 1);
    // What watching costs without looking: the loops' own waking, with one look an hour.
    CountingCapturer resting(desktop->capturer());
    const double floor = run(resting, "the watches' loops alone", 3600);
    if (after > 0)
        std::printf("idle cost keeping pictures %.3f%%, taking them %.3f%%: %.1fx less; the loops alone "
                    "%.3f%%, so looking costs %.3f%% against %.3f%%: %.1fx less\n",
            after, before, before / after, floor, after - floor, before - floor,
            after > floor ? (before - floor) / (after - floor) : 0.0);
    return 0;
}
