// A translation log of 10,000 lines must take a new line and repaint within about 2 ms, and its
// memory must not grow by a widget per row. The baseline is the model's own update of the same
// record with no log watching it, measured in the same run.
//
// It paints as a user sees it, into a window of a real X server, and counts what it painted:
//   scripts/with-desktop build-rel/bench/bench_translation_log

#include "median_reporter.h"
#include "model/app_model.h"
#include "paint_counter.h"
#include "translation/reply.h"
#include "ui/theme.h"
#include "ui/translation/translation_log.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QWindow>

#include <cstdio>
#include <memory>

namespace {

using namespace tovanel;

constexpr int kept = 10'000;

Line message(int i)
{
    Line line;
    line.id = QUuid::createUuid();
    line.name = i % 3 == 0 ? QStringLiteral("Ana") : QStringLiteral("Kenji");
    line.language = i % 3 == 0 ? QStringLiteral("Spanish") : QStringLiteral("Japanese");
    line.original = QStringLiteral("Mensaje número %1, con algo de texto para envolver en la fila").arg(i);
    line.translation = QStringLiteral("Message number %1, with some text to wrap in the row").arg(i);
    line.time = QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC).addSecs(i);
    return line;
}

// A model with one translation behavior holding `kept` lines, and optionally the roomy log of it
// on a 720 by 600 window.
struct Scene {
    explicit Scene(bool withLog, int lines = kept)
    {
        const Project project = model.addProject();
        Behavior behavior;
        behavior.id = QUuid::createUuid();
        behavior.name = QStringLiteral("Chat");
        for (int i = 0; i < lines; ++i)
            behavior.record.lines.append(message(i));
        id = model.addBehavior(behavior, project.id)->id;
        if (withLog) {
            log = std::make_unique<TranslationLog>(model, id, reply, false);
            log->resize(720, 600);
            log->show();
            // A window the X server has not mapped yet paints nothing at all.
            QWindow* handle = log->windowHandle();
            while (!handle || !handle->isExposed()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                handle = log->windowHandle();
            }
            QCoreApplication::processEvents();
            log->viewport()->repaint();
            log->viewport()->installEventFilter(&painted);
        }
    }

    void append(int i)
    {
        const Line line = message(kept + i);
        model.updateBehavior(id, [&line](Behavior& behavior) { behavior.record.lines.append(line); });
    }

    // What was painted while timed: a figure from a log that painted nothing measures nothing.
    void report(benchmark::State& state) const
    {
        if (painted.paints < int(state.iterations()))
            state.SkipWithError("the log's rows were not painted at every repaint");
        state.counters["paints"]
            = benchmark::Counter(double(painted.paints), benchmark::Counter::kAvgIterations);
    }

    AppModel model { nullptr };
    QUuid id;
    Reply reply;
    tovanel::testing::PaintCounter painted;
    std::unique_ptr<TranslationLog> log;
};

void BM_AppendAndRepaint(benchmark::State& state)
{
    Scene scene(true);
    int i = 0;
    scene.painted.paints = 0;
    for (auto _ : state) {
        scene.append(i++);
        scene.log->viewport()->repaint();
    }
    scene.report(state);
}

void BM_ModelAppendOnly(benchmark::State& state)
{
    Scene scene(false);
    int i = 0;
    for (auto _ : state)
        scene.append(i++);
}

void BM_RepaintOnly(benchmark::State& state)
{
    Scene scene(true);
    scene.painted.paints = 0;
    for (auto _ : state)
        scene.log->viewport()->repaint();
    scene.report(state);
}

// The floor of painting: the same window with nothing read yet.
void BM_RepaintEmpty(benchmark::State& state)
{
    Scene scene(true, 0);
    scene.painted.paints = 0;
    for (auto _ : state)
        scene.log->viewport()->repaint();
    scene.report(state);
}

// Objects (widgets and others) under a log of `rows` lines.
qsizetype objectsUnder(int rows)
{
    Scene scene(true, rows);
    return scene.log->findChildren<QObject*>().size();
}

} // namespace

BENCHMARK(BM_AppendAndRepaint)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ModelAppendOnly)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RepaintEmpty)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RepaintOnly)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "No X server: run it as scripts/with-desktop %s\n", argv[0]);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    Theme::apply(app);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter([](const MedianReporter& r) {
        std::printf("painted into a window of the X server %s\n", qgetenv("DISPLAY").constData());
        r.printRatio("append + repaint with the log", "BM_AppendAndRepaint", "model update alone",
            "BM_ModelAppendOnly", "us");
        r.printRatio("repaint alone", "BM_RepaintOnly", "repaint of an empty log", "BM_RepaintEmpty", "us");
        const double withLog = r.median("BM_AppendAndRepaint");
        const double alone = r.median("BM_ModelAppendOnly");
        if (withLog >= 0 && alone >= 0)
            std::printf("the log's own share of an append: %.3f us (goal: the whole append + repaint under "
                        "2000 us)\n",
                withLog - alone);
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const qsizetype small = objectsUnder(100);
    const qsizetype large = objectsUnder(kept);
    std::printf("objects under the log: %lld with 100 lines, %lld with %d lines\n",
        static_cast<long long>(small), static_cast<long long>(large), kept);
    benchmark::Shutdown();
    return 0;
}
