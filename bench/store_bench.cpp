// Saving the "projects" document as the application does after every merged reading: encode the
// whole project list, seal it and write it atomically. The document is a representative one built
// by hand: 100 behaviors whose translation records hold 20,000 lines in all. A plain atomic write
// of the same bytes, unsealed, is measured beside it as the baseline.

#include "base/clock.h"
#include "base/json.h"
#include "median_reporter.h"
#include "model/project.h"
#include "store/aes_gcm.h"
#include "store/store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace tovanel;

constexpr int projectCount = 5;
constexpr int behaviorsPerProject = 20;
constexpr int linesPerBehavior = 200;

QString sentence(QRandomGenerator& rng, int words)
{
    static const QStringList vocabulary = { QStringLiteral("hello"), QStringLiteral("the"),
        QStringLiteral("meeting"), QStringLiteral("moved"), QStringLiteral("to"), QStringLiteral("Thursday"),
        QStringLiteral("afternoon"), QStringLiteral("could"), QStringLiteral("you"), QStringLiteral("send"),
        QStringLiteral("über"), QStringLiteral("größere"), QStringLiteral("report"), QStringLiteral("before"),
        QStringLiteral("noon"), QStringLiteral("thanks"), QStringLiteral("ça"), QStringLiteral("marche"),
        QStringLiteral("見ました") };
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            text += u' ';
        text += vocabulary.at(int(rng.bounded(vocabulary.size())));
    }
    return text;
}

QString idText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject behavior(QRandomGenerator& rng, int index)
{
    const QDateTime start(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    QJsonArray lines;
    for (int i = 0; i < linesPerBehavior; ++i) {
        QJsonObject line { { QStringLiteral("id"), idText() },
            { QStringLiteral("name"), QStringLiteral("Participant %1").arg(i % 7) },
            { QStringLiteral("language"), i % 3 == 0 ? QStringLiteral("German") : QStringLiteral("English") },
            { QStringLiteral("original"), sentence(rng, 6 + int(rng.bounded(14))) },
            { QStringLiteral("translation"), sentence(rng, 6 + int(rng.bounded(14))) },
            { QStringLiteral("time"), jsonDateText(start.addSecs(qint64(i) * 37)) } };
        if (i % 2 == 0)
            line.insert(QStringLiteral("group"), QStringLiteral("Group %1").arg(i % 5));
        lines.append(line);
    }
    QJsonArray participants;
    for (int p = 0; p < 7; ++p) {
        participants.append(QJsonObject { { QStringLiteral("name"), QStringLiteral("Participant %1").arg(p) },
            { QStringLiteral("first"), jsonDateText(start) },
            { QStringLiteral("last"), jsonDateText(start.addSecs(7000)) },
            { QStringLiteral("languages"),
                QJsonArray { QStringLiteral("English"), QStringLiteral("German") } } });
    }
    const QJsonObject record { { QStringLiteral("lines"), lines },
        { QStringLiteral("languages"), QJsonArray { QStringLiteral("German") } },
        { QStringLiteral("participants"), participants },
        { QStringLiteral("groups"),
            QJsonArray { QJsonObject { { QStringLiteral("name"), QStringLiteral("Group 0") },
                { QStringLiteral("languages"), QJsonArray { QStringLiteral("German") } },
                { QStringLiteral("count"), 40 } } } } };
    return QJsonObject { { QStringLiteral("id"), idText() },
        { QStringLiteral("name"), QStringLiteral("Behavior %1").arg(index) },
        { QStringLiteral("kind"), QStringLiteral("translation") },
        { QStringLiteral("instructions"), sentence(rng, 80) }, { QStringLiteral("watching"), index % 2 == 0 },
        { QStringLiteral("minSeconds"), 2.0 }, { QStringLiteral("maxSeconds"), 10.0 },
        { QStringLiteral("area"),
            QJsonObject {
                { QStringLiteral("rect"), QJsonArray { QJsonArray { 120, 80 }, QJsonArray { 640, 480 } } },
                { QStringLiteral("corner"), QStringLiteral("topLeft") },
                { QStringLiteral("owner"), QStringLiteral("chat") },
                { QStringLiteral("title"), QStringLiteral("Project room") } } },
        { QStringLiteral("translation"), record } };
}

const QJsonArray& projects()
{
    static const QJsonArray list = [] {
        QRandomGenerator rng(7);
        QJsonArray all;
        for (int p = 0; p < projectCount; ++p) {
            QJsonArray behaviors;
            for (int b = 0; b < behaviorsPerProject; ++b)
                behaviors.append(behavior(rng, p * behaviorsPerProject + b));
            all.append(QJsonObject { { QStringLiteral("id"), idText() },
                { QStringLiteral("name"), QStringLiteral("Project %1").arg(p) },
                { QStringLiteral("open"), true }, { QStringLiteral("behaviors"), behaviors } });
        }
        return all;
    }();
    return list;
}

const QByteArray& encoded()
{
    static const QByteArray bytes = encodeJsonBytes(projects());
    return bytes;
}

const SymmetricKey& benchKey()
{
    static const SymmetricKey key = *SymmetricKey::random();
    return key;
}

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
        store.saveEncoded(QStringLiteral("projects"), encodeJsonBytes(projects()));
        store.flush();
    }
}
BENCHMARK(BM_EncodeAndSaveProjects)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_EncodeProjects(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeJsonBytes(projects()));
}
BENCHMARK(BM_EncodeProjects)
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

// The projects as the application holds them.
const QList<Project>& typedProjects()
{
    static const QList<Project> list = decodeJsonBytes<QList<Project>>(encoded()).value();
    return list;
}

// What the main thread paid per change before the writer had a thread of its own: encoding the
// typed project list at every save.
void BM_EncodeTypedProjects(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeJson(typedProjects()));
}
BENCHMARK(BM_EncodeTypedProjects)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// What the main thread pays per change now: one behavior's record changes, and the list is saved.
// The delayed writer never runs here (no event loop), so this is the caller's share alone.
void BM_ChangeAndSave(benchmark::State& state)
{
    QTemporaryDir folder;
    Store store(folder.path(), benchKey(), Clock::system());
    QList<Project> projects = typedProjects();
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
        std::printf("main thread per change, medians: %.3f ms now (goal < 5 ms) against %.2f ms for encoding "
                    "the typed list at every save before; ratio %.4f\n",
            r.median("BM_ChangeAndSave"), r.median("BM_EncodeTypedProjects"),
            r.median("BM_ChangeAndSave") / r.median("BM_EncodeTypedProjects"));
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
