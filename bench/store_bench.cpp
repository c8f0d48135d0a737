// Saving the "projects" document as the application does after every merged reading: encode the
// whole project list, seal it and write it atomically. The document is the benchmarks'
// representative one (kept_projects.h). A plain atomic write of the same bytes, unsealed, is
// measured beside it as the baseline.

#include "base/clock.h"
#include "base/json.h"
#include "kept_projects.h"
#include "median_reporter.h"
#include "model/project.h"
#include "model/projects_encoder.h"
#include "store/aes_gcm.h"
#include "store/sealed_file.h"
#include "store/store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace tovanel;
using namespace tovanel::bench;

// The store's share of one write of "projects": seal and write atomically.
void BM_SaveProjects(benchmark::State& state)
{
    QTemporaryDir folder;
    Store store(folder.path(), benchKey(), Clock::system());
    for (auto _ : state) {
        store.saveEncoded(QStringLiteral("projects"), encoded());
        store.flush();
    }
    state.counters["bytes"] = double(encoded().size());
}
BENCHMARK(BM_SaveProjects)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// What the main thread pays in all: encode the project list as well.
void BM_EncodeAndSaveProjects(benchmark::State& state)
{
    QTemporaryDir folder;
    Store store(folder.path(), benchKey(), Clock::system());
    for (auto _ : state) {
        store.saveEncoded(QStringLiteral("projects"), encodeJson(keptProjects()));
        store.flush();
    }
}
BENCHMARK(BM_EncodeAndSaveProjects)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Reading "projects" back at start-up: the JSON parse alone, and the parse with the typed read.
void BM_ParseProjects(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJsonBytes(encoded()));
}
BENCHMARK(BM_ParseProjects)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_DecodeProjects(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeJsonBytes<QList<Project>>(encoded()));
}
BENCHMARK(BM_DecodeProjects)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_EncodeProjects(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeJson(keptProjects()));
}
BENCHMARK(BM_EncodeProjects)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// What the writer's thread pays per save after a change to one behavior: that behavior is encoded
// anew and the document spliced from the others' kept bytes. The bytes are checked against a whole
// encode before timing, and a full encode above is its baseline.
void BM_EncodeAfterOneChange(benchmark::State& state)
{
    QList<Project> projects = keptProjects();
    ProjectsEncoder encoder;
    ProjectsEncoder::Revisions revisions;
    if (encoder.encode(projects, revisions) != encoded()) {
        state.SkipWithError("the spliced bytes differ from a whole encode");
        return;
    }
    quint64 revision = 0;
    int round = 0;
    for (auto _ : state) {
        Behavior& behavior = projects[round % projects.size()].behaviors[round % behaviorsPerProject];
        Line line = behavior.record.lines.last();
        line.id = QUuid::createUuid();
        behavior.record.lines.removeFirst();
        behavior.record.lines.append(line);
        revisions.insert(behavior.id, ++revision);
        ++round;
        benchmark::DoNotOptimize(encoder.encode(projects, revisions));
    }
    if (encoder.encode(projects, revisions) != encodeJson(projects))
        state.SkipWithError("the spliced bytes differ from a whole encode");
}
BENCHMARK(BM_EncodeAfterOneChange)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_SealProjects(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(aesGcmSeal(encoded(), benchKey()));
}
BENCHMARK(BM_SealProjects)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// What the main thread paid per change before the writer had a thread of its own: encoding the
// typed project list at every save.
void BM_EncodeTypedProjects(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeJson(keptProjects()));
}
BENCHMARK(BM_EncodeTypedProjects)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The store's share of what the main thread pays per change: one behavior's record changes, and the
// list is saved. The delayed writer never runs here (no event loop), so this is the caller's share
// alone; bench_change times a whole change with the main window's views.
void BM_ChangeAndSave(benchmark::State& state)
{
    QTemporaryDir folder;
    Store store(folder.path(), benchKey(), Clock::system());
    QList<Project> projects = keptProjects();
    int round = 0;
    for (auto _ : state) {
        Behavior& behavior = projects[round % projects.size()].behaviors[0];
        behavior.name = QStringLiteral("Behavior %1").arg(++round);
        store.save(QStringLiteral("projects"), projects);
    }
}
BENCHMARK(BM_ChangeAndSave)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Baseline: the same bytes written atomically in the clear.
void BM_PlainAtomicWrite(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("projects.json"));
    for (auto _ : state) {
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(encoded());
        benchmark::DoNotOptimize(file.commit());
    }
}
BENCHMARK(BM_PlainAtomicWrite)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// A kept snapshot: the sealed picture of a 640x400 chat is about this size, and a PNG does not
// compress further.
QByteArray snapshotBytes()
{
    QByteArray bytes(150 * 1024, Qt::Uninitialized);
    quint32 seed = 12345;
    for (char& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = char(seed >> 24);
    }
    return bytes;
}

// What a reading's caller waits for when the snapshot is kept: the store hands it to the
// snapshots' thread. The write is waited for outside the timing, so each one meets an idle thread.
void BM_KeepSnapshot(benchmark::State& state)
{
    QTemporaryDir folder;
    Store store(folder.path(), benchKey(), Clock::system());
    const QByteArray png = snapshotBytes();
    const QUuid behavior = QUuid::createUuid();
    qint64 ms = 1714557600000;
    for (auto _ : state) {
        store.keepSnapshot(png, behavior, QDateTime::fromMSecsSinceEpoch(++ms, Qt::UTC));
        state.PauseTiming();
        store.waitForWrites();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeepSnapshot)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Baseline: the same snapshot sealed, written, synced and the oldest beyond 50 removed on the
// caller's thread, as the caller waited for it before the snapshots had a thread of their own.
void BM_SealAndWriteSnapshot(benchmark::State& state)
{
    QTemporaryDir folder;
    const QByteArray png = snapshotBytes();
    const QDir snapshots(QDir(folder.path()).filePath(QStringLiteral("snapshots")));
    qint64 ms = 1714557600000;
    for (auto _ : state) {
        const SealedFile file { snapshots.filePath(
            Store::snapshotFileName(QDateTime::fromMSecsSinceEpoch(++ms, Qt::UTC))) };
        benchmark::DoNotOptimize(file.write(png, benchKey()));
        const QStringList kept = snapshots.entryList(QDir::Files, QDir::Name);
        for (qsizetype i = 0; i + Store::keptSnapshotCount < kept.size(); ++i)
            QFile::remove(snapshots.filePath(kept.at(i)));
    }
}
BENCHMARK(BM_SealAndWriteSnapshot)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    tovanel::MedianReporter reporter([](const tovanel::MedianReporter& r) {
        std::printf("\"projects\" of %.1f MB (%d behaviors, %d lines), medians: seal and save %.2f ms "
                    "(goal < 50 ms), of which sealing %.2f ms; plain atomic write of the same bytes %.2f ms; "
                    "encoding %.2f ms; encode, seal and save %.2f ms\n",
            double(encoded().size()) / 1e6, projectCount * behaviorsPerProject,
            projectCount * behaviorsPerProject * linesPerBehavior, r.median("BM_SaveProjects"),
            r.median("BM_SealProjects"), r.median("BM_PlainAtomicWrite"), r.median("BM_EncodeProjects"),
            r.median("BM_EncodeAndSaveProjects"));
        std::printf("reading \"projects\" at start-up, medians: %.2f ms in all, of which the JSON parse %.2f "
                    "ms and the typed read %.2f ms\n",
            r.median("BM_DecodeProjects"), r.median("BM_ParseProjects"),
            r.median("BM_DecodeProjects") - r.median("BM_ParseProjects"));
        std::printf(
            "writer's thread per save after one behavior changed, medians: %.2f ms encoding (goal <= 10 "
            "ms) against %.2f ms for a whole encode; ratio %.4f\n",
            r.median("BM_EncodeAfterOneChange"), r.median("BM_EncodeProjects"),
            r.median("BM_EncodeAfterOneChange") / r.median("BM_EncodeProjects"));
        std::printf("the store's share of a change on the main thread, medians: %.3f ms now against %.2f ms "
                    "for encoding the typed list at every save before; ratio %.4f (the whole change with the "
                    "window's views: bench_change)\n",
            r.median("BM_ChangeAndSave"), r.median("BM_EncodeTypedProjects"),
            r.median("BM_ChangeAndSave") / r.median("BM_EncodeTypedProjects"));
        std::printf(
            "keeping a snapshot of a reading, what the caller waits for, medians: %.3f ms now against "
            "%.3f ms sealing, writing and syncing it on the caller's thread before; ratio %.4f\n",
            r.median("BM_KeepSnapshot"), r.median("BM_SealAndWriteSnapshot"),
            r.median("BM_KeepSnapshot") / r.median("BM_SealAndWriteSnapshot"));
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
