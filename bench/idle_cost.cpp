// What watching costs while nothing changes: ten behaviors watch unchanged 1920×1080 areas of a real
// window once a second, through the real X11 capture, signatures and change gate, for 60 s. Prints the
// share of one core the process used. Run it under a desktop: scripts/with-desktop
// build-rel/bench/bench_idle_cost
#include "base/clock.h"
#include "capture/capture.h"
#include "engine/engine.h"
#include "model/app_model.h"
#include "platform/x11/x11_desktop.h"
#include "test_window_process.h"

#include <QCoreApplication>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

double cpuSeconds()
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
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 60;

    const std::unique_ptr<x11::Desktop> desktop = x11::Desktop::open();
    if (!desktop) {
        std::fprintf(stderr, "no X server: run this under scripts/with-desktop\n");
        return 1;
    }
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

    AppModel model(nullptr);
    const QUuid project = model.addProject().id;
    for (int i = 0; i < 10; ++i) {
        Behavior behavior;
        behavior.id = QUuid::createUuid();
        behavior.name = QStringLiteral("Chat %1").arg(i + 1);
        behavior.kind = BehaviorKind::translation;
        behavior.watching = true;
        behavior.minSeconds = 1;
        behavior.area.basis = Area::Basis::window;
        behavior.area.rect = QRectF(0, 0, 1920, 1080);
        behavior.area.windowSize = QSizeF(1920, 1080);
        behavior.area.window = WindowRef { QStringLiteral("TestWindow"), QStringLiteral("TestWindow"),
            options.title, window.id() };
        model.addBehavior(behavior, project);
    }

    Capture capture(desktop->windows(), desktop->capturer());
    Engine engine(&model, nullptr, Clock::system());
    engine.setCapture(&capture);
    int handedOn = 0;
    engine.setTake([&handedOn](QUuid, std::shared_ptr<Watch>, Waiting, CancelToken) -> QCoro::Task<void> {
        ++handedOn;
        co_return;
    });
    engine.sync();

    // The first looks settle and hand the picture on once; measure after that.
    double startCpu = 0;
    QTimer::singleShot(5000, &app, [&] { startCpu = cpuSeconds(); });
    QTimer::singleShot(5000 + seconds * 1000, &app, [&] {
        const double used = cpuSeconds() - startCpu;
        std::printf("10 behaviors on unchanged 1920x1080 window areas, minSeconds 1, %d s: %.2f s of CPU, "
                    "%.2f%% of one core; pictures handed on to be read: %d\n",
            seconds, used, 100.0 * used / seconds, handedOn);
        app.quit();
    });
    return app.exec();
}
