// How the readers of model answers and server listings grow with their input: each reads an
// answer of 1,000 items and one of 10,000 (about 1 MB), and the summary gives the ratio of the
// two. Reading is linear when the ratio stays near 10.
//
// Goal: every ratio under 15.

#include "acting/commands.h"
#include "compute/model_listing.h"
#include "exploring/explore_prompts.h"
#include "flags/flag_prompts.h"
#include "identification/identifier.h"
#include "median_reporter.h"
#include "rules/sentences.h"
#include "training/conversation_answer.h"
#include "translation/reader.h"
#include "translation/regroup.h"

#include "base/json.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonValue>

#include <cstdio>
#include <functional>
#include <string>

namespace {

using namespace tovanel;

// Builds made-up answers of 1,000 and 10,000 items and times each reader on both, so the two
// medians show how reading time grows. The builders below feed registerAll, which makes every
// input once and hands it to a closure; the read functions then time nothing but the reading. The
// benchmark names tie registration to the summary: a name with "/1000" or "/10000" after it is
// what main looks up when it prints the ratios. Registration has to come before the benchmarks
// run.
constexpr int small = 1000;
constexpr int large = 10000;

// Models wrap their JSON in prose and a code fence; the readers cut it out first.
QString wrapped(const QString& json)
{
    return QStringLiteral("Here is what I found:\n```json\n") + json + QStringLiteral("\n```\nDone.");
}

// `items` texts made from their numbers, joined by ", " between `before` and `after`, in a fence.
QString answer(
    int items, const QString& before, const std::function<QString(int)>& item, const QString& after)
{
    // The separator stands only between items, so `before` has to leave a bracket or brace open
    // that `after` closes. The same joining serves array elements and object members alike.
    QStringList made;
    made.reserve(items);
    for (int i = 0; i < items; ++i)
        made.append(item(i));
    return wrapped(before + made.join(QStringLiteral(", ")) + after);
}

QString readingAnswer(int items)
{
    return answer(
        items, QStringLiteral("{\"messages\": ["),
        [](int i) {
            // One arg call fills every %1 in the text, so item 7 carries its number in the name,
            // the original and the translation, and no two messages are equal.
            return QStringLiteral(
                "{\"name\": \"Anna %1\", \"language\": \"Spanish\", \"original\": \"Hola, ¿qué "
                "tal la tarde? %1\", \"translation\": \"Hi, how is the evening? %1\"}")
                .arg(i);
        },
        QStringLiteral("], \"flags\": {\"open\": true, \"unread count\": 3}}"));
}

QString flagsAnswer(int items)
{
    // The flag "open" is the text "yes" here and the JSON value true in flagsOnlyAnswer, so a
    // yes/no flag is read in both forms.
    return answer(
        items, QStringLiteral("{\"items\": ["),
        [](int i) {
            return QStringLiteral(
                "{\"name\": \"enemy %1\", \"kind\": \"red triangle\", \"x\": %1, \"y\": 240, "
                "\"health\": \"about half of it\"}")
                .arg(i);
        },
        QStringLiteral("], \"flags\": {\"open\": \"yes\", \"names\": [\"Anna\", \"Bob\"]}}"));
}

// A flags-only answer whose object holds many members besides the flags asked for.
QString flagsOnlyAnswer(int items)
{
    // The two real flags come first and the opening text ends in a comma of its own, since the
    // join puts none before the first extra member.
    return answer(
        items, QStringLiteral("{\"flags\": {\"open\": true, \"names\": [\"Anna\", \"Bob\"], "),
        [](int i) {
            return QStringLiteral("\"seen thing number %1\": \"a red triangle near the door, about half\"")
                .arg(i);
        },
        QStringLiteral("}}"));
}

QString ruleAnswer(int items)
{
    return answer(
        items, QStringLiteral("{\"descriptions\": [\"An enemy is a red triangle.\"], \"rules\": ["),
        [](int i) {
            // Chained arg calls fill the lowest marker left, so their order follows the marker
            // numbers. Item 23 becomes "enemy 23 appears" with "press ctrl+3": the remainder keeps
            // the key to one digit however many items there are.
            return QStringLiteral("{\"every\": null, \"when\": \"enemy %1 appears\", \"only_if\": \"\", "
                                  "\"steps\": [\"click it\", \"press ctrl+%2\"]}")
                .arg(i)
                .arg(i % 10);
        },
        QStringLiteral("], \"unplaced\": []}"));
}

// One rule with many conditions on a flag that the instructions read, each with its own
// threshold.
QString conditionAnswer(int items)
{
    return answer(
        items,
        QStringLiteral("{\"rules\": [{\"every\": null, \"when\": \"an enemy appears\", \"requires\": ["),
        [](int i) {
            // The reference is spelled exactly as in the source text of readRules; change both
            // together, or the conditions would name a flag that the instructions do not mention.
            // The threshold is the item's number, so no two conditions are the same.
            return QStringLiteral(
                "{\"ref\": \"{{Scanner}}.{{enemies}}\", \"test\": \"above\", \"value\": %1}")
                .arg(i);
        },
        QStringLiteral("], \"steps\": [\"click it\"]}]}"));
}

// Descriptions whose braces never close, as a model may write them about what it saw.
QString unclosedAnswer(int items)
{
    return answer(
        items, QStringLiteral("{\"descriptions\": ["),
        [](int i) {
            // Each item opens two double braces and closes neither, so 10,000 items leave 20,000
            // openings. They stand inside JSON strings, so the JSON stays well formed. A reader
            // that searched from each opening to the end of the text for its close would show up
            // here as a ratio far above 10.
            return QStringLiteral("\"The enemy {{ number %1 stands near the {{ red door of the fort.\"")
                .arg(i);
        },
        QStringLiteral("], \"rules\": []}"));
}

QString regroupAnswer(int items)
{
    return answer(
        items, QStringLiteral("["),
        [](int i) {
            // The index runs from 0 to items - 1 without gaps, matching the count that readRegroup
            // passes along. Only 25 group names occur, so at 10,000 items each one is repeated 400
            // times.
            return QStringLiteral(
                "{\"i\": %1, \"group\": \"Friends from the guild number %2, the long name\"}")
                .arg(i)
                .arg(i % 25);
        },
        QStringLiteral("]"));
}

// A server's listing is JSON alone, without prose.
QByteArray listing(int items)
{
    QByteArray json = "{\"object\": \"list\", \"data\": [";
    for (int i = 0; i < items; ++i) {
        // The comma goes before every model but the first, which leaves none trailing before the
        // closing bracket.
        if (i > 0)
            json += ", ";
        json += "{\"id\": \"vendor/model-" + QByteArray::number(i)
            + "-instruct\", \"type\": \"vlm\", \"architecture\": {\"input_modalities\": [\"text\", "
              "\"image\"]}}";
    }
    return json + "]}";
}

QString exploreAnswer(int items)
{
    return answer(
        items, QStringLiteral("{\"reply\": \"I wrote down what the chat showed.\", \"records\": ["),
        [](int i) {
            // The doubled backslash leaves the two characters \n in the answer, which JSON reads
            // as a line break; a raw line break inside a JSON string would make the answer
            // invalid.
            return QStringLiteral(
                "{\"file\": \"notes %1\", \"add\": \"- Anna asked about the guild meeting on "
                "Friday, number %1\\n\"}")
                .arg(i);
        },
        QStringLiteral("]}"));
}

QString objectsAnswer(int items)
{
    return answer(
        items, QStringLiteral("{\"objects\": ["),
        [](int i) {
            // The box mixes a plain number, a number in quotes and a fraction, so the different
            // spellings of a coordinate are all read. Item 620 gives the box [120, 200, "220",
            // 400.5] and the point [170, 250], which lies inside it. The remainder keeps the left
            // edge between 0 and 499.
            return QStringLiteral("{\"name\": \"red door number %1\", \"box\": [%2, 200, \"%3\", 400.5], "
                                  "\"point\": [%4, 250], \"rule\": %5}")
                .arg(i)
                .arg(i % 500)
                .arg(i % 500 + 100)
                .arg(i % 500 + 50)
                .arg(i % 7);
        },
        QStringLiteral("], \"flags\": {\"open\": true, \"unread count\": 3}}"));
}

// More steps than a command may take: every one is read before the command is refused.
QString commandAnswer(int items)
{
    return answer(
        items, QStringLiteral("{\"every\": {\"min\": 30, \"max\": 60}, \"hands\": true, \"steps\": ["),
        [](int i) {
            // Four kinds of step take turns, so each makes up a quarter of the answer and the time
            // covers them all rather than one favourable kind.
            switch (i % 4) {
            case 0:
                return QStringLiteral("\"click the red door number %1 of the old fort by the river, the one "
                                      "under the green flag on the hill\"")
                    .arg(i);
            case 1:
                return QStringLiteral("\"press ctrl+shift+%1\"").arg(i % 10);
            case 2:
                return QStringLiteral("\"type Hello there, this is the guild bot: the meeting is on Friday "
                                      "at eight, number %1, bring the maps and the keys\"")
                    .arg(i);
            default:
                // The marker ends at the dot, so the text after it stays as written: item 3 waits
                // 3.5 s and item 27 waits 0.5 s. The waits range from 0.5 to 8.5 s.
                return QStringLiteral("\"wait %1.5 s\"").arg(i % 9);
            }
        },
        QStringLiteral("]}"));
}

QString conversationAnswer(int items)
{
    // The fields before the list keep their size at any item count; only the instructions grow, so
    // the ratio is about them.
    return answer(
        items,
        QStringLiteral(
            "{\"user\": \"tells\", \"requests\": false, \"finishing\": false, \"command\": false, "
            "\"loop\": \"\", \"reply\": \"Got it.\", \"question\": \"None.\", \"instructions\": ["),
        [](int i) {
            return QStringLiteral(
                "\"- Rule %1: when a red door appears near the fort, click it and press C.\"")
                .arg(i);
        },
        QStringLiteral("]}"));
}

// Questions asked before, each unlike the new one, so every one is compared in full.
QStringList askedBefore(int items)
{
    QStringList asked;
    asked.reserve(items);
    for (int i = 0; i < items; ++i)
        asked.append(QStringLiteral("Should Tovanel click the door number %1 only while the guild chat shows "
                                    "a new message from someone?")
                         .arg(i));
    return asked;
}

// Reads the answer with a reader that needs nothing else.
template <typename Read> void readWith(benchmark::State& state, const QString& answer, Read read)
{
    // The reader arrives as a plain function name, so it has to be callable with the answer alone:
    // default arguments are lost through a function pointer, and an overloaded name could not be
    // deduced. DoNotOptimize keeps the compiler from dropping a result that nobody uses.
    for (auto _ : state)
        benchmark::DoNotOptimize(read(answer));
}

void findRepeat(benchmark::State& state, const QStringList& asked)
{
    // Made before the loop, so that only the comparison with the earlier questions is timed.
    const QString question
        = QStringLiteral("Which window area shows the enemies' health bars, the left or the right?");
    for (auto _ : state)
        benchmark::DoNotOptimize(Repeats::isRepeat(question, asked, 0.7));
}

void readExplore(benchmark::State& state, const QString& answer)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ExplorePrompts::parse(answer));
}

void readReading(benchmark::State& state, const QString& answer)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Reader::parseWithFlags(answer));
}

void readFlags(benchmark::State& state, const QString& answer)
{
    // The names have to match the members of "flags" in flagsAnswer, or the lookup would time
    // missing flags instead of present ones.
    const QList<FlagSpec> specs { { QStringLiteral("open"), FlagKind::yesNo, {}, {} },
        { QStringLiteral("names"), FlagKind::list, {}, {} } };
    for (auto _ : state) {
        // The key has to be the one under which flagsAnswer puts its list. Each iteration times
        // two stages: reading the whole answer, then turning its flags into values.
        const auto read = FlagPrompts::answer(answer, QStringLiteral("items"));
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(FlagPrompts::values(read->flags, specs));
    }
}

void readFlagsOnly(benchmark::State& state, const QString& answer)
{
    // "unread count" is asked for but flagsOnlyAnswer never writes it, so the time includes
    // looking for a flag that is absent among thousands of other members.
    const QList<FlagSpec> specs { { QStringLiteral("open"), FlagKind::yesNo, {}, {} },
        { QStringLiteral("names"), FlagKind::list, {}, {} },
        { QStringLiteral("unread count"), FlagKind::number, {}, {} } };
    for (auto _ : state)
        benchmark::DoNotOptimize(FlagPrompts::values(FlagPrompts::flagsAnswer(answer), specs));
}

void readRules(benchmark::State& state, const QString& answer)
{
    const QString source
        = QStringLiteral("Click every enemy that appears while {{Scanner}}.{{enemies}} is high.");
    // Every flag resolves to nothing, so no lookup of real flags adds to the time. The three
    // rule-making shapes (rules, conditions and braces) all go through this function with the same
    // source text.
    const Sentences::Resolve resolve = [](const FlagRead&) { return std::optional<FlagSpec>(); };
    for (auto _ : state)
        benchmark::DoNotOptimize(Sentences::compile(answer, source, resolve));
}

void readRegroup(benchmark::State& state, const QString& answer, int count)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(parseRegroup(answer, count));
}

void readListing(benchmark::State& state, const QByteArray& body)
{
    // The body is parsed once per iteration and the parsed value then serves both ways of reading
    // a listing. The time is the sum of the parse, both readings and the removal of duplicates, so
    // the ratio does not tell which of them grew.
    for (auto _ : state) {
        const auto parsed = parseJsonBytes(body);
        const auto models = ModelListing::extended(parsed.value());
        benchmark::DoNotOptimize(ModelListing::distinct(*models));
        benchmark::DoNotOptimize(ModelListing::plain(parsed.value()));
    }
}

// `what` is the label printed in the summary; `name` is the benchmark's name without its size. It
// is a std::string so that the size can be appended with +.
struct Measured {
    const char* what;
    std::string name;
};

// Each name has to equal one given to `add` in registerAll, since the summary finds its medians by
// name alone. A new reader needs an entry in both places.
const Measured readers[] = {
    { "reading answer", "reading" },
    { "flags answer", "flags" },
    { "flags-only answer", "flagsonly" },
    { "rule-making answer", "rules" },
    { "rule-making answer, one rule's conditions", "conditions" },
    { "rule-making answer, unclosed braces", "braces" },
    { "re-sorting answer", "regroup" },
    { "scanner listing", "listing" },
    { "exploring answer", "explore" },
    { "find-objects answer", "objects" },
    { "command answer, refused for its many steps", "command" },
    { "conversation answer", "conversation" },
    { "repeated question, against earlier questions", "repeats" },
};

void registerAll()
{
    for (const int items : { small, large }) {
        // The summary in main spells these endings out again, so a change to `small` or `large`
        // has to be carried over here, there and into the printed texts.
        const std::string n = items == small ? "/1000" : "/10000";
        // The name is put together while `add` runs, so holding `n` by reference is enough here.
        // The functions passed in run much later, after registerAll has returned, and must own
        // whatever they read. Five repetitions give the median that the summary uses.
        const auto add = [&](const std::string& name, auto fn) {
            benchmark::RegisterBenchmark((name + n).c_str(), fn)
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        };
        // The capture builds the answer once, at registration, and the closure keeps it, so
        // neither the building nor its memory use falls inside a timed loop. The same holds for
        // the lines below.
        add("reading", [a = readingAnswer(items)](benchmark::State& s) { readReading(s, a); });
        add("flags", [a = flagsAnswer(items)](benchmark::State& s) { readFlags(s, a); });
        add("flagsonly", [a = flagsOnlyAnswer(items)](benchmark::State& s) { readFlagsOnly(s, a); });
        add("rules", [a = ruleAnswer(items)](benchmark::State& s) { readRules(s, a); });
        add("conditions", [a = conditionAnswer(items)](benchmark::State& s) { readRules(s, a); });
        add("braces", [a = unclosedAnswer(items)](benchmark::State& s) { readRules(s, a); });
        add("regroup", [a = regroupAnswer(items), items](benchmark::State& s) { readRegroup(s, a, items); });
        add("listing", [b = listing(items)](benchmark::State& s) { readListing(s, b); });
        add("explore", [a = exploreAnswer(items)](benchmark::State& s) { readExplore(s, a); });
        add("objects",
            [a = objectsAnswer(items)](benchmark::State& s) { readWith(s, a, Identifier::parseWithFlags); });
        add("command", [a = commandAnswer(items)](benchmark::State& s) { readWith(s, a, Commands::parse); });
        add("conversation", [a = conversationAnswer(items)](benchmark::State& s) {
            readWith(s, a, ConversationAnswer::parse);
        });
        add("repeats", [a = askedBefore(items)](benchmark::State& s) { findRepeat(s, a); });
        // Sizes are counted in UTF-8 bytes, not in QString's 16-bit units: the "¿" and "é" of each
        // reading item take two bytes apiece. The texts are made a second time for this, before
        // any benchmark runs. The arguments follow the order of the names in the format string.
        if (items == large) {
            std::printf("10,000 items: reading %lld, flags %lld, flags-only %lld, rules %lld, conditions "
                        "%lld, braces %lld, re-sorting %lld, listing %lld, "
                        "exploring %lld, find-objects %lld, command %lld, conversation %lld, "
                        "earlier questions %lld bytes\n",
                qlonglong(readingAnswer(items).toUtf8().size()),
                qlonglong(flagsAnswer(items).toUtf8().size()),
                qlonglong(flagsOnlyAnswer(items).toUtf8().size()),
                qlonglong(ruleAnswer(items).toUtf8().size()),
                qlonglong(conditionAnswer(items).toUtf8().size()),
                qlonglong(unclosedAnswer(items).toUtf8().size()),
                qlonglong(regroupAnswer(items).toUtf8().size()), qlonglong(listing(items).size()),
                qlonglong(exploreAnswer(items).toUtf8().size()),
                qlonglong(objectsAnswer(items).toUtf8().size()),
                qlonglong(commandAnswer(items).toUtf8().size()),
                qlonglong(conversationAnswer(items).toUtf8().size()),
                qlonglong(askedBefore(items).join(u'\n').toUtf8().size()));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has taken its own options out of argv by now, so whatever is left is unknown.
    // Stopping here spares a mistyped option the building of all the inputs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerAll();
    tovanel::MedianReporter reporter([](const tovanel::MedianReporter& r) {
        std::printf("Medians of 10,000 items against 1,000 items of the same shape (goal < 15x):\n");
        for (const Measured& reader : readers) {
            // The larger size comes first, as the value compared, and the smaller one is its base:
            // 20 ms against 2 ms is a ratio of 10, which is linear growth, while 200 ms against 2
            // ms would mean that time grows with the square of the input.
            r.printRatio(reader.what, reader.name + "/10000", "1,000 items", reader.name + "/1000", "ms");
        }
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
