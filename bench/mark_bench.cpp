// What the mark's animation costs while it breathes: 30 frames a second, each a step of the animation
// and, when its pixels change, the redraw of a 16-point mark view in a shown window, and 8 shell
// frames a second, each a tray icon when its picture changed. The per-frame work
// is measured against the bare wake-up of a timer in the same run, and a share of a core estimated
// from the two rates. The result is the last phase: the real animation on the real clock, its CPU
// time (the X server's and window manager's too, under a desktop) against the same stretch standing
// still. The whole program's figure is bench_idle_process's.
//
// offscreen by default; under scripts/with-desktop it draws through the real X server:
//   scripts/with-desktop env QT_QPA_PLATFORM=xcb build/bench/bench_mark
#include "median_reporter.h"

#include "fake_clock.h"
#include "process_cpu.h"
#include "program_paints.h"
#include "ui/main/mark.h"
#include "ui/main/mark_view.h"
#include "ui/main/mood.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QPainter>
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

// A plain view of the mark that repaints at every change of the levels, whatever its pixels do: the
// baseline the real mark view is measured against.
class EveryChangeView : public QWidget {
public:
    EveryChangeView(Mood* mood, QWidget* parent)
        : QWidget(parent)
        , mood_(mood)
    {
        setFixedSize(16, 16);
        connect(mood, &Mood::levelsChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Mark::draw(painter, QRectF(0, 0, 16, 16), mood_->levels());
    }

private:
    Mood* mood_;
};

// A window like the main window's title row: a 16-point mark on the row's own background beside
// other content (on the X11 desktop its frames go out through a window of the mark's own).
struct Scene {
    explicit Scene(Mood* mood, bool everyChange = false)
    {
        window.resize(800, 38);
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(16, 0, 8, 0);
        if (everyChange) {
            row->addWidget(new EveryChangeView(mood, &window));
        } else {
            auto* view = new MarkView(16, mood, &window);
            view->setBackground(window.palette().color(QPalette::Window));
            row->addWidget(view);
        }
        row->addStretch(1);
        window.show();
        QCoreApplication::processEvents();
    }
    QWidget window;
    // The tray icon's levels last made.
    QList<double> iconLevels;
};

// The work of one shell frame, as the program does it: the tray's icon follows the levels in the
// steps an icon shows, and an unchanged one is not made again. The window's icon is the still mark,
// set once.
void shellFrame(Scene& scene, const QList<double>& levels)
{
    const QList<double> next = Mark::iconLevels(levels);
    if (next == scene.iconLevels)
        return;
    scene.iconLevels = next;
    const QIcon tray = Mark::icon(next, { 16, 32 });
    benchmark::DoNotOptimize(tray);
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

// A shell frame while the breath rises: the levels differ from the last ones at every frame, the
// tray's icon at about every third.
void BM_ShellFrame(benchmark::State& state)
{
    Scene scene(nullptr);
    double t = 0;
    for (auto _ : state) {
        t += Mood::shellSeconds;
        shellFrame(scene, QList<double>(9, Mood::breath(std::fmod(t, 3.5))));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ShellFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The shell frame's part: the tray's icon.
void BM_TrayIcon(benchmark::State& state)
{
    double t = 0;
    for (auto _ : state) {
        t += Mood::shellSeconds;
        benchmark::DoNotOptimize(Mark::icon(QList<double>(9, Mood::breath(std::fmod(t, 3.5))), { 16, 32 }));
    }
}
BENCHMARK(BM_TrayIcon)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// CPU seconds used over `seconds` of the real event loop: this process's own, and those of the X
// server and the window manager when they are known (under scripts/with-desktop).
struct Spent {
    double own = 0;
    double others = 0;
};

Spent cpuOver(double seconds, qint64 server, qint64 manager)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    const double before = cpuSeconds();
    const double othersBefore = bench::cpuSecondsOf(server) + bench::cpuSecondsOf(manager);
    loop.exec();
    return { cpuSeconds() - before,
        bench::cpuSecondsOf(server) + bench::cpuSecondsOf(manager) - othersBefore };
}

// The animation's share of one core on the real clock, the X server's and window manager's included
// where they are known.
double realRun(double seconds)
{
    const qint64 server = bench::harnessProcess({ "Xvfb", "Xorg" });
    const qint64 manager = bench::harnessProcess({ "openbox" });
    // First the timers alone, with nothing drawn, then the whole animation.
    Mood bare;
    // A view always seen: the frames run only for views in sight.
    bare.addView([] { return true; });
    bare.configure(true, false);
    const Spent timers = cpuOver(seconds, server, manager);
    bare.configure(false, false);

    Mood mood;
    Scene scene(&mood);
    mood.setOnShellFrame([&scene](const QList<double>& levels) { shellFrame(scene, levels); });
    const Spent still = cpuOver(seconds, server, manager);
    mood.configure(true, false);
    const Spent breathing = cpuOver(seconds, server, manager);
    mood.configure(false, false);
    scene.window.hide();

    // The baseline: the same breathing with a view that repaints at every change of the levels.
    Mood plain;
    Scene baseline(&plain, true);
    plain.addView([] { return true; });
    plain.setOnShellFrame([&baseline](const QList<double>& levels) { shellFrame(baseline, levels); });
    plain.configure(true, false);
    const Spent everyChange = cpuOver(seconds, server, manager);
    plain.configure(false, false);

    const auto share = [seconds](double cpu) { return 100 * cpu / seconds; };
    std::printf("real clock, %.0f s each, this process: standing still %.2f %% of a core, the timers and "
                "steps alone %.2f %%, breathing with its drawing %.2f %%, breathing with a view that "
                "repaints at every change %.2f %%; the X server and window manager %s: standing still "
                "%.2f %%, breathing %.2f %%, repainting at every change %.2f %%\n",
        seconds, share(still.own), share(timers.own), share(breathing.own), share(everyChange.own),
        server > 0 ? "" : "(not found, under offscreen)", share(still.others), share(breathing.others),
        share(everyChange.others));
    const double added = share(breathing.own + breathing.others - still.own - still.others);
    const double baselineAdded = share(everyChange.own + everyChange.others - still.own - still.others);
    std::printf("breathing adds %.2f %% against %.2f %% with a view that repaints at every change (%.2f x)\n",
        added, baselineAdded, baselineAdded > 0 ? added / baselineAdded : 0.0);
    return added;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tovanel::bench::paintAsTheProgramDoes();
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
            std::printf("breathing, estimated from one frame's cost: 30 x (%.1f + %.1f) us + 8 x (%.1f + "
                        "%.1f) us = %.0f us a second, %.3f %% of one core\n",
                frame, wake, shell, wake, perSecond, perSecond / 1e4);
        }
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double seconds = qEnvironmentVariableIsSet("TOVANEL_BENCH_SECONDS")
        ? qEnvironmentVariable("TOVANEL_BENCH_SECONDS").toDouble()
        : 5;
    if (seconds > 0) {
        const double real = realRun(seconds);
        std::printf("result: the animation costs %.2f %% of one core on the real clock, this process with "
                    "the X server and window manager where they are known (goal <= 0.3 %%)\n",
            real);
    }
    return 0;
}
