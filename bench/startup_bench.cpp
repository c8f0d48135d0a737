// Start-up up to the main window shown, as the application does it: open the sealed store, load
// and decode "projects" and "settings", make model access, the engine and the controller, build
// the main window with its views and show it. The store holds the benchmarks' representative
// projects (kept_projects.h). The same start-up over an empty store is the baseline.

#include "app/app_controller.h"
#include "app/main_window_controller.h"
#include "base/clock.h"
#include "compute/compute.h"
#include "engine/engine.h"
#include "kept_projects.h"
#include "median_reporter.h"
#include "model/app_model.h"
#include "store/store.h"
#include "store/symmetric_key.h"
#include "ui/theme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <map>
#include <memory>

namespace {

using namespace tovanel;
using namespace tovanel::bench;

// Everything the start-up makes, torn down in the order the application's end would.
struct Started {
    std::unique_ptr<AppController> controller;
    std::unique_ptr<MainWindowController> window;
};

Started startUp(const QString& folder)
{
    Started started;
    AppController::Parts parts;
    parts.store = std::make_unique<Store>(folder, benchKey(), Clock::system());
    parts.model = std::make_unique<AppModel>(parts.store.get());
    AppModel* model = parts.model.get();
    parts.compute = std::make_unique<Compute>(model, Clock::system());
    parts.engine = std::make_unique<Engine>(model, parts.compute.get());
    started.controller = std::make_unique<AppController>(
        std::move(parts), [](const Question&) { return false; }, [](const Notice&) {});
    started.window = std::make_unique<MainWindowController>(started.controller.get());
    started.window->showWindow();
    // Shown: the window system has it on screen and its first frame is painted.
    QWindow* handle = started.window->window()->windowHandle();
    while (!handle || !handle->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        handle = started.window->window()->windowHandle();
    }
    QCoreApplication::processEvents();
    return started;
}

void measure(benchmark::State& state, const QString& folder)
{
    for (auto _ : state) {
        Started started = startUp(folder);
        state.PauseTiming();
        started.window.reset();
        started.controller.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

const QString& keptFolder()
{
    static QTemporaryDir folder;
    static const bool written = [] {
        Store store(folder.path(), benchKey(), Clock::system());
        store.save(QStringLiteral("projects"), keptProjects());
        store.flush();
        return true;
    }();
    (void)written;
    static const QString path = folder.path();
    return path;
}

void BM_StartUpWithKeptLines(benchmark::State& state)
{
    measure(state, keptFolder());
}
BENCHMARK(BM_StartUpWithKeptLines)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The part of it that opens the store and loads the documents into the model.
void BM_LoadKeptLines(benchmark::State& state)
{
    for (auto _ : state) {
        Store store(keptFolder(), benchKey(), Clock::system());
        AppModel model(&store);
        benchmark::DoNotOptimize(model.projects().size());
    }
}
BENCHMARK(BM_LoadKeptLines)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// One open project of `count` behaviors with empty records, sealed in a folder of its own: start-up
// must grow in proportion to the behaviors, never with their square.
QString manyFolder(int count)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    std::unique_ptr<QTemporaryDir>& folder = folders[count];
    if (!folder) {
        folder = std::make_unique<QTemporaryDir>();
        Project project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Chats");
        project.behaviors.reserve(count);
        for (int i = 0; i < count; ++i) {
            Behavior behavior;
            behavior.id = QUuid::createUuid();
            behavior.name = QStringLiteral("Chat %1").arg(i + 1);
            behavior.instructions = QStringLiteral("Every message belongs to the group \"chat\".");
            project.behaviors.append(behavior);
        }
        Store store(folder->path(), benchKey(), Clock::system());
        store.save(QStringLiteral("projects"), QList<Project> { project });
        store.flush();
    }
    return folder->path();
}

void BM_StartUpBehaviors(benchmark::State& state)
{
    measure(state, manyFolder(int(state.range(0))));
}
BENCHMARK(BM_StartUpBehaviors)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Baseline: the same start-up over an empty store.
void BM_StartUpEmpty(benchmark::State& state)
{
    static QTemporaryDir folder;
    measure(state, folder.path());
}
BENCHMARK(BM_StartUpEmpty)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Theme::apply(app);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MedianReporter reporter([](const MedianReporter& r) {
        const double kept = r.median("BM_StartUpWithKeptLines");
        const double empty = r.median("BM_StartUpEmpty");
        for (const int count : { 1000, 10000, 100000 }) {
            const double many = r.median(
                QStringLiteral("BM_StartUpBehaviors/%1/iterations:1/repeats:3").arg(count).toStdString());
            std::printf("start-up with %d behaviors in one project: %.1f ms, %.1f ms above an empty start, "
                        "%.3f ms a behavior\n",
                count, many, many - empty, count > 0 ? (many - empty) / count : 0.0);
        }
        std::printf("start-up to the main window shown, medians: %d behaviors with %d kept lines %.1f ms "
                    "(goal < 500 ms), of which opening the store and loading the model %.1f ms; empty store "
                    "%.1f ms; ratio %.2f\n",
            projectCount * behaviorsPerProject, projectCount * behaviorsPerProject * linesPerBehavior, kept,
            r.median("BM_LoadKeptLines"), empty, empty > 0 ? kept / empty : 0.0);
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
