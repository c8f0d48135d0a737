/*
 * Checks how a server's model listing is read and merged into the stored models, and how the reply
 * to a picture test is judged. A listing yields the ids whose reasoning can be switched on and
 * off, repeated mentions of an id are folded into one, and the merge then combines what was found
 * with the stored entries. The merge tests guard the line between what the user chose, which must
 * survive, and what the listing says, which may replace it. The verdict table separates a clear
 * yes or no from failures that prove nothing.
 */
#include "compute/scanner.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// Text that fails to parse comes back as an empty object, because the document is then not an
// array. A typo in a case's JSON would therefore look like an answer that lists no models.
QJsonValue parsed(const char* text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// ---- Switched thinking in a local server's listing ----------------------------------------------

struct OnOffCase {
    const char* name;
    const char* answer;
    QSet<QString> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const OnOffCase& c, std::ostream* os)
{
    *os << c.name;
}

class OnOffModels : public ::testing::TestWithParam<OnOffCase> { };

TEST_P(OnOffModels, ReadsTheAllowedOptions)
{
    EXPECT_EQ(ModelListing::onOff(parsed(GetParam().answer)), GetParam().expected);
}

// The argument must be a string literal, since the pieces are joined by literal concatenation. The
// macro closes the two objects it opens but not the model's own, which is why the cases go on with
// a closing brace.
#define REASONING(options) R"("capabilities": {"reasoning": {"allowed_options": )" options "}}"

// The options must come down to exactly off and on, ignoring case, order and repeats; an extra low
// or a missing off rules the model out. The presence of data decides where to look, even if it
// holds no list. Likewise an id that is there but not text skips the item instead of falling back
// to key. One item that is not an object spoils the whole list.
INSTANTIATE_TEST_SUITE_P(Answers, OnOffModels,
    ::testing::Values(
        OnOffCase { "dataArray", R"({"data": [{"id": "a", )" REASONING(R"(["off", "on"])") "}]}", { "a" } },
        OnOffCase {
            "modelsArray", R"({"models": [{"id": "a", )" REASONING(R"(["on", "off"])") "}]}", { "a" } },
        OnOffCase { "bareArray", R"([{"id": "a", )" REASONING(R"(["off", "on"])") "}]", { "a" } },
        OnOffCase { "dataWinsOverModels",
            R"({"data": "x", "models": [{"id": "a", )" REASONING(R"(["off", "on"])") "}]}", {} },
        OnOffCase { "caseAndRepeatsDoNotMatter",
            R"([{"id": "a", )" REASONING(R"(["Off", "ON"])") R"(}, {"id": "b", )" REASONING(
                R"(["off", "on", "on"])") "}]",
            { "a", "b" } },
        OnOffCase {
            "gradedOptionsAreNotOnOff", R"([{"id": "a", )" REASONING(R"(["off", "on", "low"])") "}]", {} },
        OnOffCase { "onlyOnIsNotOnOff", R"([{"id": "a", )" REASONING(R"(["on"])") "}]", {} },
        OnOffCase { "keyNamesTheModel", R"([{"key": "k", )" REASONING(R"(["off", "on"])") "}]", { "k" } },
        OnOffCase { "modelKeyNamesTheModel", R"([{"model_key": "mk", )" REASONING(R"(["off", "on"])") "}]",
            { "mk" } },
        OnOffCase { "idThatIsNotTextSkipsTheItem",
            R"([{"id": 4, "key": "k", )" REASONING(R"(["off", "on"])") "}]", {} },
        OnOffCase { "reasoningNotAnObject", R"([{"id": "a", "capabilities": {"reasoning": true}}])", {} },
        OnOffCase { "optionsNotAllText", R"([{"id": "a", )" REASONING(R"(["off", 1])") "}]", {} },
        OnOffCase {
            "arrayWithANonObjectIsNoList", R"([{"id": "a", )" REASONING(R"(["off", "on"])") "}, 3]", {} },
        OnOffCase { "otherShape", R"({"thing": 1})", {} }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Merging a listing -------------------------------------------------------------------------

ModelEntry entry(const QString& id, bool enabled)
{
    ModelEntry e;
    e.id = id;
    e.enabled = enabled;
    return e;
}

// The stored tested and marked values differ from each other and pass through untouched, while
// notListed is cleared because the listing names the id again.
TEST(Merge, KnownModelsKeepTheUsersChoicesAndComeBackListed)
{
    ModelEntry known = entry("a", true);
    known.tested = ReadsImages::no;
    known.marked = ReadsImages::yes;
    known.notListed = true;
    known.found = ReadsImages::yes;
    const QList<ModelEntry> models = Scanner::merged({ known }, { { "a", ReadsImages::unknown, true } });
    ASSERT_EQ(models.size(), 1);
    EXPECT_TRUE(models[0].enabled);
    EXPECT_EQ(models[0].tested, ReadsImages::no);
    EXPECT_EQ(models[0].marked, ReadsImages::yes);
    EXPECT_FALSE(models[0].notListed);
    // What the listing does not say leaves a known picture reading as it was.
    EXPECT_EQ(models[0].found, ReadsImages::yes);
    EXPECT_TRUE(models[0].onOff);
}

// The stored order is gone-on, b, gone-off, a and the listing says a, b, new. The result follows
// the listing, then appends gone-on, marked as not listed because it is enabled; gone-off is
// disabled and disappears.
TEST(Merge, ListingOrderFirstThenEnabledLeftOutsDisabledDropped)
{
    const QList<ModelEntry> old { entry("gone-on", true), entry("b", false), entry("gone-off", false),
        entry("a", true) };
    const QList<ModelEntry> models = Scanner::merged(
        old, { { "a", ReadsImages::no, false }, { "b", ReadsImages::yes, false }, { "new", {}, false } });
    QList<QString> ids;
    for (const ModelEntry& m : models)
        ids.append(m.id);
    EXPECT_EQ(ids, (QList<QString> { "a", "b", "new", "gone-on" }));
    EXPECT_EQ(models[0].found, ReadsImages::no);
    EXPECT_TRUE(models[0].enabled);
    EXPECT_FALSE(models[1].enabled);
    // Compares the entire entry: a model seen for the first time starts disabled, with the other
    // fields at their defaults.
    EXPECT_EQ(models[2], entry("new", false));
    EXPECT_TRUE(models[3].notListed);
    EXPECT_TRUE(models[3].enabled);
}

// Unlike the picture reading, onOff has no unknown state, so a false from the listing replaces a
// stored true.
TEST(Merge, ListedOnOffIsTakenAsTheListingSays)
{
    ModelEntry switched = entry("a", true);
    switched.onOff = true;
    EXPECT_FALSE(Scanner::merged({ switched }, { { "a", ReadsImages::unknown, false } }).at(0).onOff);
}

// The entry keeps the place of its first mention, ahead of b, but the later mention still adds to
// it: its yes fills the unknown reading, and its true for onOff is taken over.
TEST(Merge, IdListedTwiceBecomesOneEntry)
{
    const QList<ModelEntry> models = Scanner::merged({ entry("a", true) },
        { { "a", ReadsImages::unknown, false }, { "b", ReadsImages::no, false },
            { "a", ReadsImages::yes, true } });
    ASSERT_EQ(models.size(), 2);
    EXPECT_EQ(models[0].id, "a");
    EXPECT_EQ(models[0].found, ReadsImages::yes);
    EXPECT_TRUE(models[0].onOff);
    EXPECT_TRUE(models[0].enabled);
}

// The stored list itself may hold an id twice. With an empty listing both are candidates for being
// kept, so repeats must be dropped among the left-outs too.
TEST(Merge, TwinEnabledEntriesLeftOutAreKeptOnce)
{
    const QList<ModelEntry> models = Scanner::merged({ entry("a", true), entry("a", true) }, {});
    ASSERT_EQ(models.size(), 1);
    EXPECT_TRUE(models[0].notListed);
}

// A later mention fills in an unknown reading but does not overrule a known one: no followed by
// yes stays no.
TEST(Merge, FirstMentionKeepsAKnownReading)
{
    const QList<Scanner::Found> found
        = ModelListing::distinct({ { "a", ReadsImages::no, false }, { "a", ReadsImages::yes, false } });
    EXPECT_EQ(found, (QList<Scanner::Found> { { "a", ReadsImages::no, false } }));
}

// ---- Judging the picture-reading test ----------------------------------------------------------

struct VerdictCase {
    const char* name;
    Result<QString, ChatFailure> result;
    // Empty means that the test settled nothing, which is different from a no.
    std::optional<ReadsImages> reads;
    // Checked only when there is no verdict.
    QString text;
};

void PrintTo(const VerdictCase& c, std::ostream* os)
{
    *os << c.name;
}

class Verdicts : public ::testing::TestWithParam<VerdictCase> { };

TEST_P(Verdicts, JudgeTheAnswer)
{
    const VerdictCase& c = GetParam();
    // The leading zero matters: compared as numbers, 427 and 0427 would be equal, but the digits
    // are compared as text and 427 counts as a no.
    const Scanner::Verdict verdict = Scanner::verdict("0427", c.result);
    EXPECT_EQ(verdict.reads, c.reads);
    // A verdict of yes or no must come with empty text; the explanation is there for the undecided
    // cases.
    EXPECT_EQ(verdict.text, c.reads ? QString() : c.text);
}

using R = Result<QString, ChatFailure>;

// The digits may be spaced out or sit inside a longer run, so 0 4 2 7 and 04271 both count, while
// full-width digits do not. A refusal with 400, 415 or 422 means no if its message speaks of
// images, vision or modalities, in upper or lower case. With 404 the same kind of wording decides
// nothing, as the model itself may be absent, and neither does a 400 about something else.
INSTANTIATE_TEST_SUITE_P(Table, Verdicts,
    ::testing::Values(VerdictCase { "inASentence", R(QString("The number is 0427.")), ReadsImages::yes, {} },
        VerdictCase { "spacedOut", R(QString("0 4 2 7")), ReadsImages::yes, {} },
        VerdictCase { "leadingZeroMissing", R(QString("427")), ReadsImages::no, {} },
        VerdictCase { "insideALongerNumber", R(QString("04271")), ReadsImages::yes, {} },
        VerdictCase { "fullWidthDigitsAreNumbersButNotTheDigits", R(QString::fromUtf8("０４２７")),
            ReadsImages::no, {} },
        VerdictCase { "otherDigits", R(QString("1234")), ReadsImages::no, {} },
        VerdictCase { "noDigitsAtAll", R(QString("I cannot see pictures.")), ReadsImages::no, {} },
        VerdictCase { "imageRefusal400", R(ChatFailure::refused(400, "Image input is not supported")),
            ReadsImages::no, {} },
        VerdictCase {
            "visionRefusal415", R(ChatFailure::refused(415, "no VISION here")), ReadsImages::no, {} },
        VerdictCase { "modalityRefusal422", R(ChatFailure::refused(422, "Unsupported modalities")),
            ReadsImages::no, {} },
        VerdictCase { "imageRefusal404IsNoVerdict", R(ChatFailure::refused(404, "image model not found")),
            std::nullopt, "HTTP 404: image model not found" },
        VerdictCase { "otherRefusal400IsNoVerdict", R(ChatFailure::refused(400, "bad temperature")),
            std::nullopt, "HTTP 400: bad temperature" },
        VerdictCase {
            "timedOut", R(ChatFailure::timedOut()), std::nullopt, "No answer before the time limit" },
        VerdictCase { "unreachable", R(ChatFailure::unreachable("refused")), std::nullopt,
            "Can't be reached: refused" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tovanel
