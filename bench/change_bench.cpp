// What one change costs the main thread as a person meets it: the main window built as the program
// builds it (store, model, model access, engine, controller, window) over the representative store
// (kept_projects.h), the first behavior selected with its views shown, and each change timed from
// the model's edit until the event loop has nothing left to do, the views' repaints included.
//
// Three changes: a reading's message merged into the selected behavior, as the engine merges it; a
// reading of the selected behavior as the engine delivers it, its notices around the merge included
// (its state and its area's last change at the look, the time of its last answer as the answer
// comes; the picture comes from a fake screen and the model's answer is the merge itself, so only
// what follows in the program is timed); and a rename of the selected behavior. The baseline is the
// same change over the same parts without a window, measured in the same run.
//
// Each change comes a second and more after the one before it, the event loop turning meanwhile, as
// readings arrive: changes timed back to back found everything the change touches still in the
// caches and cost a fraction of what the same change costs a person.
//
// Goal: each change under 2 ms on the main thread in all, with the representative store and with
// 10,000 behaviors (--behaviors=10000). Run it under a real X server for the figures a user meets:
// scripts/with-desktop build-rel/bench/bench_change -platform xcb [--behaviors=10000]

#include "app/app_controller.h"
#include "app/main_window_controller.h"
#include "base/clock.h"
#include "capture/capture.h"
#include "compute/compute.h"
#include "engine/engine.h"
#include "engine/watch.h"
#include "fake_screen.h"
#include "kept_projects.h"
#include "median_reporter.h"
#include "model/app_model.h"
#include "paint_counter.h"
#include "program_paints.h"
#include "store/store.h"
#include "translation/lines.h"
#include "ui/theme.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using namespace tovanel;
using namespace tovanel::bench;

const QString english = QStringLiteral("English");

// How many behaviors the store holds: the representative store's, unless --behaviors= asks for more,
// which come as projects of 100 behaviors with 20 kept lines each, the selected behavior's lines
// as many as in the representative store.
int behaviorCount = projectCount * behaviorsPerProject;

QList<Project> shaped()
{
    if (behaviorCount <= projectCount * behaviorsPerProject)
        return keptProjects();
    constexpr int each = 100;
    QList<Project> projects = projectsOfShape((behaviorCount + each - 1) / each, each, 20);
    QRandomGenerator rng(5);
    projects[0].behaviors[0] = keptBehavior(rng, 0);
    return projects;
}

qsizetype keptLines(const QList<Project>& projects)
{
    qsizetype lines = 0;
    for (const Project& project : projects) {
        for (const Behavior& behavior : project.behaviors)
            lines += behavior.record.lines.size();
    }
    return lines;
}

// The kept projects with nothing watching: the engine has no desktop to look at here, and a watch
// without one would only add noise of its own.
QString storeFolder(QTemporaryDir& folder)
{
    QList<Project> projects = shaped();
    for (Project& project : projects) {
        for (Behavior& behavior : project.behaviors)
            behavior.watching = false;
    }
    Store store(folder.path(), benchKey(), Clock::system());
    store.save(QStringLiteral("projects"), projects);
    store.flush();
    return folder.path();
}

// Everything the program makes up to its main window, torn down in the order its end would.
struct Program {
    QTemporaryDir folder;
    // The screen the selected behavior's looks see: declared first, as the engine must end first.
    FakeWindows windows;
    FakeCapturer capturer;
    Capture capture { windows, capturer };
    std::unique_ptr<AppController> controller;
    std::unique_ptr<MainWindowController> window;
    Lines::KeptForms forms;
    QUuid selected;
    int round = 0;
    qsizetype readAdded = 0;
    QRandomGenerator rng { 11 };

    explicit Program(bool withWindow)
    {
        AppController::Parts parts;
        parts.store = std::make_unique<Store>(storeFolder(folder), benchKey(), Clock::system());
        parts.model = std::make_unique<AppModel>(parts.store.get());
        AppModel* model = parts.model.get();
        parts.compute = std::make_unique<Compute>(model, Clock::system());
        parts.engine = std::make_unique<Engine>(model, parts.compute.get());
        Engine* engine = parts.engine.get();
        // The bench takes the selected behavior's looks itself, one per reading.
        engine->setLooping(false);
        engine->setCapture(&capture);
        controller = std::make_unique<AppController>(
            std::move(parts), [](const Question&) { return false; }, [](const Notice&) {});
        engine->sync();
        model->setOnNamesChange([engine](const IdSet& named) { engine->namesChanged(named); });
        selected = model->selectedBehavior().value_or(QUuid());
        // The selected behavior watches a part of the fake screen; the engine's reading of what its
        // looks send is the merge a model's answer brings.
        model->updateBehavior(selected, [](Behavior& behavior) {
            behavior.area.basis = Area::Basis::screen;
            behavior.area.rect = QRectF(0, 0, 200, 100);
        });
        model->setWatching(selected, true);
        engine->setTake([this](QUuid id, std::shared_ptr<Watch> watch, Waiting snapshot,
                            CancelToken) -> QCoro::Task<void> {
            Engine& engine = controller->engine();
            engine.answered(id, *watch);
            engine.read(*watch, snapshot.signature, watch->sentTakenMs);
            readAdded = merge();
            co_return;
        });
        engine->sync();
        if (withWindow) {
            window = std::make_unique<MainWindowController>(controller.get());
            window->showWindow();
            QWindow* handle = window->window()->windowHandle();
            while (!handle || !handle->isExposed()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                handle = window->window()->windowHandle();
            }
        }
        settle();
        // The first merge trims the record to what its groups keep; every later one adds a line and
        // lets the oldest of its group go, as a chat read for a long time does.
        merge();
        change();
        read();
        rename();
        settle();
    }

    ~Program()
    {
        window.reset();
        controller.reset();
        QCoreApplication::processEvents();
    }

    AppModel& model() const { return controller->model(); }

    // Until the event loop has nothing pending: posted events, the views' repaints, due timers.
    static void settle()
    {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        QCoreApplication::sendPostedEvents();
        while (dispatcher->processEvents(QEventLoop::AllEvents))
            QCoreApplication::sendPostedEvents();
    }

    // How many lines the merge added.
    qsizetype merge()
    {
        ++round;
        // A message unlike those before it, so that every merge adds a line.
        const QList<ReadLine> read { ReadLine { QStringLiteral("Participant %1").arg(round % 7),
            QStringLiteral("German"), sentence(rng, 8 + round % 9), sentence(rng, 8 + round % 9), QString(),
            QString() } };
        const QDateTime now = QDateTime::currentDateTimeUtc();
        Lines::KeptForms& kept = forms;
        qsizetype added = 0;
        model().updateBehavior(selected, [&read, &now, &kept, &added](Behavior& behavior) {
            added = Lines::merge(read, behavior.record, english, now, &kept).size();
        });
        return added;
    }

    // The area changes: a look that finds a picture unlike any before it, which waits to settle.
    void change()
    {
        ++round;
        QImage shown = picture(round % 9);
        // A second band, so that no picture repeats one the gate has sent.
        for (int y = 5 + (round / 9 % 9) * 10; y < 10 + (round / 9 % 9) * 10; ++y)
            std::fill_n(reinterpret_cast<QRgb*>(shown.scanLine(y)), shown.width() / 2, qRgb(0, 0, 0));
        capturer.picture = shown;
        look();
    }

    // A reading as the engine delivers it: the next look finds the changed picture settled and
    // sends it, and its reading merges the answer. How many lines it added.
    qsizetype read()
    {
        readAdded = 0;
        look();
        return readAdded;
    }

    void look()
    {
        const std::shared_ptr<Watch> watch = controller->engine().watch(selected);
        if (const std::optional<Behavior> behavior = model().behavior(selected); watch && behavior)
            controller->engine().look(selected, watch, *behavior, false);
    }

    void rename()
    {
        ++round;
        model().renameBehavior(selected, round % 2 ? QStringLiteral("Chat A") : QStringLiteral("Chat B"));
    }
};

// Made on first use and ended before the application is: a window cannot outlive it.
std::unique_ptr<Program> windowed;
std::unique_ptr<Program> bare;

Program& program(bool withWindow)
{
    std::unique_ptr<Program>& made = withWindow ? windowed : bare;
    if (!made)
        made = std::make_unique<Program>(withWindow);
    return *made;
}

// The pause before each timed change, the program's event loop turning: at least the second
// between two readings of a watch.
constexpr int pauseMs = 1100;

void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// `before` runs untimed in the pause, as what comes before the change.
template <typename Change, typename Before = void (*)(Program&)>
void measure(
    benchmark::State& state, bool withWindow, Change change, Before before = [](Program&) {})
{
    Program& p = program(withWindow);
    tovanel::testing::PaintCounter counter;
    qApp->installEventFilter(&counter);
    QElapsedTimer timer;
    for (auto _ : state) {
        before(p);
        idleFor(pauseMs);
        Program::settle();
        timer.start();
        change(p);
        Program::settle();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    qApp->removeEventFilter(&counter);
    state.counters["paints"] = benchmark::Counter(double(counter.paints), benchmark::Counter::kAvgIterations);
}

void mergeInto(benchmark::State& state, bool withWindow)
{
    qsizetype added = 0;
    measure(state, withWindow, [&added](Program& p) { added += p.merge(); });
    if (added < qsizetype(state.iterations()))
        state.SkipWithError("a merge added no line");
}
void BM_MergeIntoSelected(benchmark::State& state)
{
    mergeInto(state, true);
}
void BM_MergeWithoutWindow(benchmark::State& state)
{
    mergeInto(state, false);
}
void readInto(benchmark::State& state, bool withWindow)
{
    qsizetype added = 0;
    // The area changed a second before, as a look a second before the reading found it.
    measure(
        state, withWindow, [&added](Program& p) { added += p.read(); }, [](Program& p) { p.change(); });
    if (added < qsizetype(state.iterations()))
        state.SkipWithError("a reading added no line");
}
void BM_ReadingIntoSelected(benchmark::State& state)
{
    readInto(state, true);
}
void BM_ReadingWithoutWindow(benchmark::State& state)
{
    readInto(state, false);
}
void BM_RenameSelected(benchmark::State& state)
{
    measure(state, true, [](Program& p) { p.rename(); });
}
void BM_RenameWithoutWindow(benchmark::State& state)
{
    measure(state, false, [](Program& p) { p.rename(); });
}

} // namespace

BENCHMARK(BM_MergeIntoSelected)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MergeWithoutWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadingIntoSelected)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadingWithoutWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RenameSelected)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RenameWithoutWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    // Ours, taken out before the benchmark library reads the rest.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (!argument.startsWith("--behaviors="))
            continue;
        behaviorCount = std::max(1, argument.mid(12).toInt());
        std::copy(argv + i + 1, argv + argc + 1, argv + i);
        --argc;
        --i;
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    tovanel::bench::paintAsTheProgramDoes();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Theme::apply(app);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const QList<Project> store = shaped();
    const qsizetype behaviors = qsizetype(behaviorCount);
    const qsizetype lines = keptLines(store);
    MedianReporter reporter([behaviors, lines](const MedianReporter& r) {
        std::printf(
            "main thread per change until the event loop is idle, each %d ms after the last, the main "
            "window shown over %lld behaviors with %lld kept lines (platform %s), medians (goal < 2 ms "
            "each):\n",
            pauseMs, static_cast<long long>(behaviors), static_cast<long long>(lines),
            qPrintable(QGuiApplication::platformName()));
        r.printRatio("a message merged into the selected behavior:", "BM_MergeIntoSelected",
            "without the window", "BM_MergeWithoutWindow", "ms");
        r.printRatio("a reading of the selected behavior, the engine's notices included:",
            "BM_ReadingIntoSelected", "without the window", "BM_ReadingWithoutWindow", "ms");
        r.printRatio("the selected behavior renamed:", "BM_RenameSelected", "without the window",
            "BM_RenameWithoutWindow", "ms");
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    windowed.reset();
    bare.reset();
    return 0;
}
