// What the mark's animation costs while it breathes. The goal is under 1 % of one core: 30 frames a
// second, each a step of the animation and the redraw of a 16-point mark view in a shown window, and
// 8 shell frames a second, each a new tray icon and a new window icon. The per-frame work is measured
// against the bare wake-up of a timer in the same run, and the share of a core is worked out from the
// two rates. A last phase runs the real animation on the real clock for a few seconds and compares
// the process's CPU time with the same stretch standing still.
//
// offscreen by default; under scripts/with-desktop it draws through the real X server:
//   scripts/with-desktop env QT_QPA_PLATFORM=xcb build/bench/bench_mark
#include "median_reporter.h"

#include "fake_clock.h"
#include "ui/main/mark.h"
#include "ui/main/mark_view.h"
#include "ui/main/mood.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>

namespace {

using namespace tovanel;

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A window like the main window's title row: a 16-point mark beside other content.
struct Scene {
    explicit Scene(Mood* mood)
    {
        window.resize(800, 38);
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(16, 0, 8, 0);
        view = new MarkView(16, mood, &window);
        row->addWidget(view);
        row->addStretch(1);
        window.show();
        QCoreApplication::processEvents();
    }
    QWidget window;
    MarkView* view = nullptr;
};

// The work of one shell frame, as the program does it.
void shellFrame(QWidget& window, const QList<double>& levels)
{
    const QIcon tray = Mark::icon(levels, { 16, 32 });
    benchmark::DoNotOptimize(tray);
    window.setWindowIcon(Mark::icon(levels));
}

// The floor every 30 Hz timer pays: a timer fires and the loop runs once.
void BM_TimerWakeUp(benchmark::State& state)
{
    QTimer timer;
    timer.setInterval(0);
    int fired = 0;
    QObject::connect(&timer, &QTimer::timeout, [&fired] { ++fired; });
    timer.start();
    for (auto _ : state) {
        const int before = fired;
        while (fired == before)
            QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_TimerWakeUp)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// One frame while breathing, averaged over whole cycles: the step, and the view's redraw whenever
// the levels changed (during the hold and the rest they do not, and nothing is drawn).
void BM_BreathingFrame(benchmark::State& state)
{
    FakeClock clock;
    Mood mood(clock, [] { return 0.5; });
    Scene scene(&mood);
    mood.configure(true, false);
    qint64 frame = 0;
    for (auto _ : state) {
        ++frame;
        clock.advanceMs(std::llround(frame * 1000.0 / 30) - clock.monotonicMs());
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_BreathingFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// A shell frame while breathing: the levels differ from the last ones shown.
void BM_ShellFrame(benchmark::State& state)
{
    Scene scene(nullptr);
    double t = 0;
    for (auto _ : state) {
        t += Mood::shellSeconds;
        shellFrame(scene.window, QList<double>(9, Mood::breath(std::fmod(t, 3.5))));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ShellFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The shell frame's parts: the tray's icon, the window's icon, and handing the latter to the window.
void BM_TrayIcon(benchmark::State& state)
{
    double t = 0;
    for (auto _ : state) {
        t += Mood::shellSeconds;
        benchmark::DoNotOptimize(Mark::icon(QList<double>(9, Mood::breath(std::fmod(t, 3.5))), { 16, 32 }));
    }
}
BENCHMARK(BM_TrayIcon)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_WindowIcon(benchmark::State& state)
{
    double t = 0;
    for (auto _ : state) {
        t += Mood::shellSeconds;
        benchmark::DoNotOptimize(Mark::icon(QList<double>(9, Mood::breath(std::fmod(t, 3.5)))));
    }
}
BENCHMARK(BM_WindowIcon)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_SetWindowIcon(benchmark::State& state)
{
    Scene scene(nullptr);
    const QIcon icons[2] = { Mark::icon(Mark::full()), Mark::icon(QList<double>(9, Mood::floor)) };
    int i = 0;
    for (auto _ : state) {
        scene.window.setWindowIcon(icons[++i % 2]);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SetWindowIcon)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// CPU seconds the process uses over `seconds` of the real event loop.
double cpuOver(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    const double before = cpuSeconds();
    loop.exec();
    return cpuSeconds() - before;
}

void realRun(double seconds)
{
    // First the timers alone, with nothing drawn, then the whole animation.
    Mood bare;
    bare.configure(true, false);
    const double timers = cpuOver(seconds);
    bare.configure(false, false);

    Mood mood;
    Scene scene(&mood);
    mood.setOnShellFrame([&scene](const QList<double>& levels) { shellFrame(scene.window, levels); });
    const double still = cpuOver(seconds);
    mood.configure(true, false);
    const double breathing = cpuOver(seconds);
    mood.configure(false, false);
    std::printf("real clock, %.0f s each: standing still %.2f %% of a core, the timers and steps alone "
                "%.2f %%, breathing with its drawing %.2f %% (the animation's share %.2f %%)\n",
        seconds, 100 * still / seconds, 100 * timers / seconds, 100 * breathing / seconds,
        100 * (breathing - still) / seconds);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter([](const MedianReporter& r) {
        r.printRatio("breathing frame", "BM_BreathingFrame", "timer wake-up", "BM_TimerWakeUp", "us");
        r.printRatio("shell frame", "BM_ShellFrame", "timer wake-up", "BM_TimerWakeUp", "us");
        const double frame = r.median("BM_BreathingFrame");
        const double shell = r.median("BM_ShellFrame");
        const double wake = r.median("BM_TimerWakeUp");
        if (frame > 0 && shell > 0 && wake > 0) {
            const double perSecond = 30 * (frame + wake) + 8 * (shell + wake);
            std::printf("breathing: 30 x (%.1f + %.1f) us + 8 x (%.1f + %.1f) us = %.0f us a second, "
                        "%.3f %% of one core (goal under 1 %%)\n",
                frame, wake, shell, wake, perSecond, perSecond / 1e4);
        }
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double seconds = qEnvironmentVariableIsSet("TOVANEL_BENCH_SECONDS")
        ? qEnvironmentVariable("TOVANEL_BENCH_SECONDS").toDouble()
        : 5;
    if (seconds > 0)
        realRun(seconds);
    return 0;
}
