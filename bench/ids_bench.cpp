// A start over 100,000 behaviors whose ids were made by a script (they differ in a few decimal
// digits, as a converted store's do) against the same start over random ids: the store opened,
// "projects" loaded into the model, and the engine's first pass over the behaviors. Ids key the
// model's and the engine's hashes; ids that hash alike would make every lookup walk a chain.
//
// Goal: the made-up ids within 1.5x of the random ones.

#include "base/clock.h"
#include "compute/compute.h"
#include "engine/engine.h"
#include "kept_projects.h"
#include "median_reporter.h"
#include "model/app_model.h"
#include "store/store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

using namespace tovanel;
using namespace tovanel::bench;

constexpr int behaviorCount = 100'000;

// One project of that many behaviors with empty records, ids random or made by a script.
QString folderWith(bool scripted)
{
    static std::unique_ptr<QTemporaryDir> folders[2];
    std::unique_ptr<QTemporaryDir>& folder = folders[scripted ? 1 : 0];
    if (!folder) {
        folder = std::make_unique<QTemporaryDir>();
        Project project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Chats");
        project.behaviors.reserve(behaviorCount);
        for (int i = 0; i < behaviorCount; ++i) {
            Behavior behavior;
            behavior.id = scripted
                ? QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QChar(u'0')))
                : QUuid::createUuid();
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

void startOver(benchmark::State& state, bool scripted)
{
    const QString folder = folderWith(scripted);
    for (auto _ : state) {
        // Timed up to the first pass; the end is left out.
        QElapsedTimer timer;
        timer.start();
        Store store(folder, benchKey(), Clock::system());
        AppModel model(&store);
        Compute compute(&model, Clock::system());
        Engine engine(&model, &compute);
        engine.sync();
        benchmark::DoNotOptimize(model.projects().size());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
void BM_StartScriptedIds(benchmark::State& state)
{
    startOver(state, true);
}
void BM_StartRandomIds(benchmark::State& state)
{
    startOver(state, false);
}
BENCHMARK(BM_StartRandomIds)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StartScriptedIds)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MedianReporter reporter([](const MedianReporter& r) {
        std::printf(
            "store, model and engine started over %d behaviors, medians (goal < 1.5x):\n", behaviorCount);
        r.printRatio("ids made by a script:", "BM_StartScriptedIds", "random ids", "BM_StartRandomIds", "ms");
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
