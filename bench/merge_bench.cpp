// What merging one reading's messages into a translation record costs the main thread. Each case
// has a floor measured beside it: cleaning and normalising the answer's texts, which any merge pays.
// The kept lines' forms persist between merges as the engine keeps them for a watching behavior.
//
// Goals: re-reading a chat whose messages are all kept at most 1 ms above the floor at any size up
// to the group cap (5 kept 10,000-character messages under 5 ms in all; 40 kept 2,000-character
// messages); one new 10,000-character message against 40 kept lines of that size under 50 ms; an
// answer of 1,000 distinct short messages under 100 ms.

#include "median_reporter.h"
#include "translation/lines.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdio>

namespace {

using namespace tovanel;

const QString english = QStringLiteral("English");
const QDateTime now(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);

// Chat-like text: words of a small made-up vocabulary, so that two different texts share letters,
// pairs of letters and words the way two messages of one language do, and no filter on what the
// texts are made of flatters the numbers.
QString words(QRandomGenerator& rng, int length)
{
    static const char* syllables[] = { "ka", "lo", "mi", "ne", "ru", "sa", "te", "vo", "an", "el", "is", "or",
        "ul", "ber", "din", "gar", "hum", "pol", "quin", "tra" };
    constexpr int count = int(sizeof(syllables) / sizeof(syllables[0]));
    QString text;
    text.reserve(length + 8);
    while (text.size() < length) {
        const int parts = 1 + int(rng.bounded(3));
        for (int i = 0; i < parts; ++i)
            text += QLatin1String(syllables[rng.bounded(count)]);
        text += rng.bounded(12) == 0 ? QStringLiteral(". ") : QStringLiteral(" ");
    }
    text.truncate(length);
    return text;
}

ReadLine message(const QString& text, const QString& group = {})
{
    return ReadLine { QStringLiteral("Anna"), english, text, QString(), QString(), group };
}

TranslationRecord kept(const QList<ReadLine>& answer)
{
    TranslationRecord record;
    Lines::merge(answer, record, english, now.addSecs(-60));
    return record;
}

// The work every merge does whatever it finds: clean and normalise each message of the answer.
void floorOf(benchmark::State& state, const QList<ReadLine>& answer)
{
    for (auto _ : state) {
        qsizetype scalars = 0;
        for (const ReadLine& r : answer)
            scalars += Lines::normal(Lines::clean(r.original, r.name)).size();
        benchmark::DoNotOptimize(scalars);
    }
}

// What each reading paid before the forms were kept: every kept line made again at every merge.
void mergeEachAfresh(benchmark::State& state, const QList<ReadLine>& answer, const TranslationRecord& record)
{
    for (auto _ : state) {
        TranslationRecord changed = record;
        const QList<Line> added = Lines::merge(answer, changed, english, now);
        benchmark::DoNotOptimize(added);
    }
}

// Each merge starts from the same record, with the forms its lines left from the merges before.
void mergeEach(benchmark::State& state, const QList<ReadLine>& answer, const TranslationRecord& record)
{
    Lines::KeptForms forms;
    {
        TranslationRecord first = record;
        Lines::merge({}, first, english, now, &forms);
    }
    for (auto _ : state) {
        TranslationRecord changed = record;
        const QList<Line> added = Lines::merge(answer, changed, english, now, &forms);
        benchmark::DoNotOptimize(added);
    }
}

// (a) The window shows 5 long messages that the record already holds.
const QList<ReadLine>& fiveLong()
{
    static const QList<ReadLine> answer = [] {
        QRandomGenerator rng(1);
        QList<ReadLine> made;
        for (int i = 0; i < 5; ++i)
            made.append(message(words(rng, 10000)));
        return made;
    }();
    return answer;
}

void BM_RereadFiveLong(benchmark::State& state)
{
    mergeEach(state, fiveLong(), kept(fiveLong()));
}
void BM_RereadFiveLongAfresh(benchmark::State& state)
{
    mergeEachAfresh(state, fiveLong(), kept(fiveLong()));
}
void BM_RereadFiveLongFloor(benchmark::State& state)
{
    floorOf(state, fiveLong());
}

// (a') The window shows the 40 messages of 2,000 characters that a group keeps at most, all kept.
const QList<ReadLine>& fortyMiddle()
{
    static const QList<ReadLine> answer = [] {
        QRandomGenerator rng(5);
        QList<ReadLine> made;
        for (int i = 0; i < Lines::keptPerGroup; ++i)
            made.append(message(words(rng, 2000)));
        return made;
    }();
    return answer;
}

void BM_RereadFortyMiddle(benchmark::State& state)
{
    mergeEach(state, fortyMiddle(), kept(fortyMiddle()));
}
void BM_RereadFortyMiddleAfresh(benchmark::State& state)
{
    mergeEachAfresh(state, fortyMiddle(), kept(fortyMiddle()));
}
void BM_RereadFortyMiddleFloor(benchmark::State& state)
{
    floorOf(state, fortyMiddle());
}

// (b) One new long message arrives in a chat whose record holds 40 long lines.
const TranslationRecord& fortyLong()
{
    static const TranslationRecord record = [] {
        QRandomGenerator rng(2);
        QList<ReadLine> made;
        for (int i = 0; i < 40; ++i)
            made.append(message(words(rng, 10000)));
        return kept(made);
    }();
    return record;
}

const QList<ReadLine>& oneNewLong()
{
    static const QList<ReadLine> answer = [] {
        QRandomGenerator rng(3);
        return QList<ReadLine> { message(words(rng, 10000)) };
    }();
    return answer;
}

void BM_OneNewLong(benchmark::State& state)
{
    mergeEach(state, oneNewLong(), fortyLong());
}
void BM_OneNewLongFloor(benchmark::State& state)
{
    floorOf(state, oneNewLong());
}

// (c) One answer of 1,000 distinct short messages, into an empty record: all in one group, and
// spread over 25 groups of 40, where every message is kept and compared with the lines before it.
QList<ReadLine> thousandShort(int groups)
{
    QRandomGenerator rng(4);
    QList<ReadLine> made;
    for (int i = 0; i < 1000; ++i) {
        const QString group = groups > 1 ? QStringLiteral("Group %1").arg(i % groups) : QString();
        made.append(
            message(QStringLiteral("%1 %2").arg(i).arg(words(rng, 20 + int(rng.bounded(40)))), group));
    }
    return made;
}

const QList<ReadLine>& thousandInOne()
{
    static const QList<ReadLine> answer = thousandShort(1);
    return answer;
}

const QList<ReadLine>& thousandInMany()
{
    static const QList<ReadLine> answer = thousandShort(25);
    return answer;
}

void BM_ThousandShort(benchmark::State& state)
{
    mergeEach(state, thousandInOne(), {});
}
void BM_ThousandShortGroups(benchmark::State& state)
{
    mergeEach(state, thousandInMany(), {});
}
void BM_ThousandShortFloor(benchmark::State& state)
{
    floorOf(state, thousandInOne());
}

} // namespace

BENCHMARK(BM_RereadFiveLong)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_RereadFiveLongFloor)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_RereadFiveLongAfresh)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_RereadFortyMiddleAfresh)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RereadFortyMiddle)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_RereadFortyMiddleFloor)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_OneNewLong)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_OneNewLongFloor)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_ThousandShort)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_ThousandShortGroups)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_ThousandShortFloor)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    tovanel::MedianReporter reporter([](const tovanel::MedianReporter& r) {
        std::printf("Medians against the floor of cleaning and normalising the same texts:\n");
        r.printRatio("(a) re-reading 5 kept 10,000-character messages (goal < 5 ms):", "BM_RereadFiveLong",
            "floor", "BM_RereadFiveLongFloor", "ms");
        r.printRatio("(a') re-reading 40 kept 2,000-character messages:", "BM_RereadFortyMiddle", "floor",
            "BM_RereadFortyMiddleFloor", "ms");
        std::printf(
            "re-reading above the floor (goal <= 1 ms each): 5 x 10,000 %.3f ms, 40 x 2,000 %.3f ms\n",
            r.median("BM_RereadFiveLong") - r.median("BM_RereadFiveLongFloor"),
            r.median("BM_RereadFortyMiddle") - r.median("BM_RereadFortyMiddleFloor"));
        std::printf(
            "the same re-readings making every kept line's form again, as before: 5 x 10,000 %.3f ms, "
            "40 x 2,000 %.3f ms\n",
            r.median("BM_RereadFiveLongAfresh"), r.median("BM_RereadFortyMiddleAfresh"));
        r.printRatio("(b) one new 10,000-character message against 40 kept (goal < 50 ms):", "BM_OneNewLong",
            "floor", "BM_OneNewLongFloor", "ms");
        r.printRatio("(c) 1,000 distinct short messages, one group (goal < 100 ms):", "BM_ThousandShort",
            "floor", "BM_ThousandShortFloor", "ms");
        r.printRatio("(c) 1,000 distinct short messages, 25 groups of 40 (goal < 100 ms):",
            "BM_ThousandShortGroups", "floor", "BM_ThousandShortFloor", "ms");
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
