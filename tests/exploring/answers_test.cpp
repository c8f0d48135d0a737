/*
 * Turns model text into an Answer or an Improve and compares the result with a table of expected
 * values, where nullopt means the text is refused. ParseCase rows go through
 * ExplorePrompts::parse, QuestionCase rows wrap one question in an otherwise usable answer, and
 * ImproveCase rows go through parseImprove, which reads a flatter object under different rules.
 * Expected answers are built up from a default Answer, so a field that a row leaves out must come
 * back at its default. Two plain tests add extreme nesting and randomly assembled text. The rows
 * share no state, so each passes or fails alone.
 */
#include "exploring/explore_prompts.h"

#include <QRandomGenerator>

#include "qt_printing.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

using Answer = ExplorePrompts::Answer;
using Steps = ExplorePrompts::Answer::Steps;
using Write = ExplorePrompts::Answer::Write;
using Improve = ExplorePrompts::Answer::Improve;

// Fields other than the reply stay at their defaults, so a row built on this also expects the
// parser to have picked up nothing else.
Answer replying(const char* reply)
{
    Answer out;
    out.reply = QString::fromUtf8(reply);
    return out;
}

// Changes its own copy and returns it, which lets a row inside a Values list set several fields
// within one expression.
Answer with(Answer answer, const std::function<void(Answer&)>& change)
{
    change(answer);
    return answer;
}

struct ParseCase {
    // Becomes the end of the test's name, so it must be unique within its suite and hold only
    // letters, digits or underscores, as GoogleTest requires.
    const char* name;
    const char* text;
    // Holds nullopt when the whole text must be refused, which differs from an Answer with empty
    // fields.
    std::optional<Answer> answer;
};

class ExploreAnswerParse : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ExploreAnswerParse, ReadsWhatIsThereAndSkipsTheRest)
{
    const std::optional<Answer> parsed = ExplorePrompts::parse(QString::fromUtf8(GetParam().text));
    // Presence is compared first and without stopping; the guard below then keeps a mismatch from
    // dereferencing an empty optional.
    EXPECT_EQ(parsed.has_value(), GetParam().answer.has_value());
    if (parsed && GetParam().answer) {
        EXPECT_EQ(*parsed, *GetParam().answer);
    }
}

// Rows about finding the object in the text and deciding whether it holds anything usable. The
// results fit a cut from the first opening brace to the last closing one: twoObjects then yields
// both objects with "and" between them, which is not JSON. A user judgement alone is not an
// answer, and neither is a question that says none, but a reply of "none" is kept as a real reply.
INSTANTIATE_TEST_SUITE_P(CutOut, ExploreAnswerParse,
    ::testing::Values(ParseCase { "proseAndFenceAround",
                          "Sure!\n```json\n{\"user\": \"Tells\", \"reply\": \"  Got it. \\n\", \"question\": "
                          "\"What is X?\"}\n```\nBye",
                          with(replying("Got it."),
                              [](Answer& a) {
                                  // The judgement is compared in lower case: "Tells" here and
                                  // "TELLS" in a later row both become "tells".
                                  a.user = "tells";
                                  a.question = "What is X?";
                              }) },
        ParseCase { "closingBeforeOpening", "} {", std::nullopt },
        ParseCase { "noBraces", "just words", std::nullopt },
        ParseCase { "notJson", "{reply: 'x'}", std::nullopt },
        ParseCase { "twoObjects", "{\"reply\": \"a\"} and {\"reply\": \"b\"}", std::nullopt },
        ParseCase { "braceInProseFirst", "Use {{alarm}}: {\"reply\": \"x\"}", std::nullopt },
        ParseCase { "onlyAJudgement", "{\"user\": \"asks\"}", std::nullopt },
        ParseCase { "nothingUsable",
            "{\"user\": \"none\", \"do\": null, \"records\": [], \"improve\": null, \"propose\": null, "
            "\"reply\": \"\", \"question\": \"None.\"}",
            std::nullopt },
        ParseCase { "wrongTypesReadAsEmpty",
            "{\"reply\": 5, \"question\": [\"x\"], \"user\": true, \"records\": \"a.md\", \"do\": \"click\", "
            "\"propose\": [\"click\"], \"improve\": \"all\"}",
            std::nullopt },
        ParseCase { "replyNoneStays", "{\"reply\": \"none\"}", replying("none") },
        ParseCase { "nonLatinReply", "{\"reply\": \" Понятно. \", \"user\": \"TELLS\"}",
            with(replying("Понятно."), [](Answer& a) { a.user = "tells"; }) }),
    [](const auto& info) { return std::string(info.param.name); });

// Rows about record writes. An entry needs a file name that is not blank, and entries that are not
// objects are skipped without spoiling the rest of the list. A records value that is not a list
// counts as no writes, while the reply beside it still gets through.
INSTANTIATE_TEST_SUITE_P(Records, ExploreAnswerParse,
    ::testing::Values(
        ParseCase { "writes",
            "{\"records\": [{\"file\": \"  \", \"add\": \"x\"}, {\"file\": \"a.md\"}, 5, null, "
            "{\"file\": \" b.md \", \"add\": [\"a\", 3, \"b\"]}, {\"file\": \"c.md\", \"add\": \"  spaced  "
            "\", "
            "\"replace\": 7}, {\"file\": \"d.md\", \"replace\": \"\\n whole \\n\", \"add\": {}}]}",
            with(Answer {},
                [](Answer& a) {
                    // Of seven entries four survive. The blank name, the 5 and the null go; a.md
                    // stays although it has nothing to add or replace. File names are trimmed, but
                    // contents are not. The list ["a", 3, "b"] loses its number and is joined with
                    // a line break, and a replace of 7 or an add of {} reads as not given.
                    a.records = { Write { "a.md", std::nullopt, std::nullopt },
                        Write { "b.md", "a\nb", std::nullopt }, Write { "c.md", "  spaced  ", std::nullopt },
                        Write { "d.md", std::nullopt, "\n whole \n" } };
                }) },
        ParseCase { "notAList", "{\"records\": {\"file\": \"a.md\", \"add\": \"x\"}, \"reply\": \"ok\"}",
            replying("ok") }),
    [](const auto& info) { return std::string(info.param.name); });

// Rows about the two step lists, read alike from "do" and "propose". Blank steps are dropped, and
// a list left with neither a step nor an unreadable item gives no order. Steps that are not a list
// drop the order but leave the reply usable.
INSTANTIATE_TEST_SUITE_P(Steps, ExploreAnswerParse,
    ::testing::Values(
        ParseCase { "orderTrimmedOfSpacesAndTabsOnly",
            "{\"do\": {\"view\": \" Radar \", \"steps\": [\" \\tclick the red triangle\\t\", \" \", 3, "
            "\"press\\nF \"], \"why\": \" asked \", \"every\": false}}",
            with(Answer {},
                [](Answer& a) {
                    // The tabs and spaces around the first step go, the blank step is dropped, the
                    // 3 is kept as unreadable, and "press\nF " loses its space but not its inner
                    // line break. The value of every is true although the text says false: being
                    // there and not null is what counts.
                    a.order = Steps { "Radar", { "click the red triangle", "press\nF" }, "asked", true, "3" };
                }) },
        ParseCase {
            "noUsableStep", "{\"do\": {\"view\": \"Radar\", \"steps\": [\" \\t \", \"\"]}}", std::nullopt },
        // An item that is not a text is kept, named as written, to stop the whole order when checked.
        ParseCase { "onlyAnUnreadableStep", "{\"do\": {\"view\": \"Radar\", \"steps\": [\" \\t \", 3]}}",
            with(Answer {},
                [](Answer& a) {
                    // The step list is empty, yet the order survives because of the unreadable
                    // item; without the 3 this would be the refused row above.
                    a.order = Steps { "Radar", {}, "", false, "3" };
                }) },
        ParseCase { "anObjectAmongSteps",
            "{\"do\": {\"view\": \"Chat\", \"steps\": [\"click the message box\", {\"type\": \"I quit\"}, "
            "null, \"press Return\"]}}",
            with(Answer {},
                [](Answer& a) {
                    // The object is written back as compact JSON, without the space after its
                    // colon. The null that follows it leaves no trace, since the first unreadable
                    // item is the one kept.
                    a.order = Steps { "Chat", { "click the message box", "press Return" }, "", false,
                        "{\"type\":\"I quit\"}" };
                }) },
        ParseCase { "nullAmongProposedSteps",
            "{\"propose\": {\"view\": \"Chat\", \"steps\": [\"scroll up\", null, [\"press F\"]]}}",
            with(Answer {},
                [](Answer& a) {
                    // Both null and the nested list are unreadable; null comes first, so it is the
                    // one named.
                    a.propose = Steps { "Chat", { "scroll up" }, "", false, "null" };
                }) },
        ParseCase { "stepsNotAList",
            "{\"do\": {\"view\": \"Radar\", \"steps\": \"press F\"}, \"reply\": \"ok\"}", replying("ok") },
        ParseCase { "everyNull", "{\"do\": {\"view\": \"R\", \"steps\": [\"press F\"], \"every\": null}}",
            with(Answer {},
                [](Answer& a) {
                    // Null reads the same as leaving every out.
                    a.order = Steps { "R", { "press F" }, "", false };
                }) },
        ParseCase { "everyZero", "{\"propose\": {\"steps\": [\"scroll up\"], \"every\": 0}}",
            with(Answer {},
                [](Answer& a) {
                    // Zero is not null, so it counts as given. A missing view does not spoil the
                    // steps; it reads as empty.
                    a.propose = Steps { "", { "scroll up" }, "", true };
                }) },
        ParseCase { "proposeAndOrderApart",
            "{\"propose\": {\"view\": \"A\", \"steps\": [\"click the Wing tab\"], \"why\": \"see it\"}, "
            "\"do\": {\"view\": \"B\", \"steps\": [\"press F\"]}}",
            with(Answer {},
                [](Answer& a) {
                    // Guards against the two lists being swapped or overwriting each other when
                    // both are present: "do" fills order, "propose" fills propose.
                    a.propose = Steps { "A", { "click the Wing tab" }, "see it", false };
                    a.order = Steps { "B", { "press F" }, "", false };
                }) }),
    [](const auto& info) { return std::string(info.param.name); });

// Rows about a rewrite nested inside a full answer. Instructions that are blank or not text leave
// no rewrite, and with nothing else in the answer the whole text is refused.
INSTANTIATE_TEST_SUITE_P(Improve, ExploreAnswerParse,
    ::testing::Values(ParseCase { "rewrite",
                          "{\"improve\": {\"behavior\": \" Radar \", \"instructions\": \"\\nFind it.\\n\", "
                          "\"why\": \" adds \"}}",
                          with(Answer {},
                              [](Answer& a) {
                                  // The behavior name and the reason are trimmed, but the
                                  // instructions keep their outer line breaks because they are
                                  // taken as the new text.
                                  a.improve = Improve { "Radar", "\nFind it.\n", "adds" };
                              }) },
        ParseCase { "blankInstructions",
            "{\"improve\": {\"behavior\": \"Radar\", \"instructions\": \" \\n \"}}", std::nullopt },
        ParseCase { "instructionsNotText", "{\"improve\": {\"behavior\": \"Radar\", \"instructions\": 5}}",
            std::nullopt },
        ParseCase { "behaviorNotText", "{\"improve\": {\"behavior\": 5, \"instructions\": \"x\"}}",
            with(Answer {},
                [](Answer& a) {
                    // A behavior that is not text reads as empty here and the rewrite is kept,
                    // whereas parseImprove refuses the same object.
                    a.improve = Improve { "", "x", "" };
                }) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExploreAnswerParseDepth, NestingPastTheParsersLimitIsNoAnswer)
{
    // The text is well formed, with as many closing brackets as opening ones, so depth is the only
    // ground for refusing it. The usable reply at the front must not be salvaged.
    const QString deep
        = QStringLiteral("{\"reply\": \"x\", \"a\": ") + QString(100000, u'[') + QString(100000, u']') + u'}';
    EXPECT_EQ(ExplorePrompts::parse(deep), std::nullopt);
    EXPECT_EQ(ExplorePrompts::parseImprove(deep), std::nullopt);
}

// ---- The question rule ------------------------------------------------------------------------------

struct QuestionCase {
    const char* name;
    const char* question;
    // Empty when the question counts as none.
    const char* kept;
};

class ExploreAnswerQuestion : public ::testing::TestWithParam<QuestionCase> { };

TEST_P(ExploreAnswerQuestion, ThatSaysNoneIsEmpty)
{
    // The fixed reply keeps the answer usable even when the question counts as none. The question
    // is pasted in without JSON escaping, so rows must not contain straight quotes or backslashes.
    const QString text = QStringLiteral("{\"reply\": \"r\", \"question\": \"%1\"}")
                             .arg(QString::fromUtf8(GetParam().question));
    const std::optional<Answer> parsed = ExplorePrompts::parse(text);
    // Stops the test here on a refusal, because the next line dereferences the result.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->question, QString::fromUtf8(GetParam().kept));
}

// A question counts as none when its first word is none, nothing, na or N/A, in either case and
// after spaces or quote marks, whatever follows. It must be a whole word: "nab" and "Nonetheless"
// are kept. Letters of other scripts count as words too, so "Что значит N/A?" does not start with
// N/A and is kept in full.
INSTANTIATE_TEST_SUITE_P(Words, ExploreAnswerQuestion,
    ::testing::Values(QuestionCase { "noneFullStop", "None.", "" },
        QuestionCase { "naSlashWithMore", "N/A - nothing left to ask", "" }, QuestionCase { "na", "na", "" },
        QuestionCase { "nothingFirst", "  Nothing else for now.", "" },
        QuestionCase { "quotedNone", "«none»", "" }, QuestionCase { "fullWidthMark", "N/A？", "" },
        QuestionCase { "nonetheless", "Nonetheless, what is X?", "Nonetheless, what is X?" },
        QuestionCase { "noneNotFirst", "Is none of them red?", "Is none of them red?" },
        QuestionCase { "nab", "nab the flag?", "nab the flag?" },
        QuestionCase { "cyrillicThenNA", "Что значит N/A?", "Что значит N/A?" },
        QuestionCase { "japaneseThenNone", "これは none ですか？", "これは none ですか？" },
        QuestionCase { "greekThenNothing", "Τι σημαίνει nothing;", "Τι σημαίνει nothing;" }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The rewrite side call --------------------------------------------------------------------------

struct ImproveCase {
    const char* name;
    const char* text;
    std::optional<Improve> improve;
};

class ExploreAnswerParseImprove : public ::testing::TestWithParam<ImproveCase> { };

TEST_P(ExploreAnswerParseImprove, OffersOnlyARealRewrite)
{
    EXPECT_EQ(ExplorePrompts::parseImprove(QString::fromUtf8(GetParam().text)), GetParam().improve);
}

// Here the behavior must be present as text, and the name and reason come back untrimmed, unlike
// in parse. A "says" text containing "nothing" anywhere, in either case, cancels the rewrite; one
// that is missing or is a list is ignored.
INSTANTIATE_TEST_SUITE_P(Answers, ExploreAnswerParseImprove,
    ::testing::Values(
        ImproveCase { "rule",
            "Here: {\"says\": \"a rule\", \"behavior\": \" Radar \", \"instructions\": \"\\nFind it.\\n\", "
            "\"why\": \" adds F \"}",
            Improve { " Radar ", "\nFind it.\n", " adds F " } },
        ImproveCase { "nothingToAdd",
            "{\"says\": \"Nothing to add\", \"behavior\": \"R\", \"instructions\": \"x\"}", std::nullopt },
        ImproveCase { "nothingInside",
            "{\"says\": \"there is NOTHING new\", \"behavior\": \"R\", \"instructions\": \"x\"}",
            std::nullopt },
        ImproveCase {
            "saysMissing", "{\"behavior\": \"R\", \"instructions\": \"x\"}", Improve { "R", "x", "" } },
        ImproveCase { "saysNotText",
            "{\"says\": [\"nothing\"], \"behavior\": \"R\", \"instructions\": \"x\"}",
            Improve { "R", "x", "" } },
        ImproveCase { "behaviorNumber", "{\"behavior\": 5, \"instructions\": \"x\"}", std::nullopt },
        ImproveCase { "behaviorMissing", "{\"instructions\": \"x\"}", std::nullopt },
        ImproveCase {
            "blankInstructions", "{\"behavior\": \"R\", \"instructions\": \"\\n \\t\"}", std::nullopt },
        ImproveCase { "whyNotText", "{\"behavior\": \"R\", \"instructions\": \"x\", \"why\": 3}",
            Improve { "R", "x", "" } },
        ImproveCase { "notAnObject", "[\"behavior\", \"R\"]", std::nullopt },
        ImproveCase { "empty", "", std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Anything at all ----------------------------------------------------------------------------------

// Answers are outside input: pieces of the answer shape, shuffled and cut, must never crash the
// readers, and whatever they accept keeps the promises the acting side relies on.
TEST(ExploreAnswerFuzz, AnyTextIsReadOrRefusedWithoutHarm)
{
    // The pieces mix structure, known keys and awkward values, such as a number too large for a
    // double, a null character and a lone surrogate, so some texts come close to real answers.
    const QStringList pieces { "{", "}", "[", "]", ",", ":", "\"", "\\", "\"do\"", "\"propose\"", "\"steps\"",
        "\"records\"", "\"file\"", "\"add\"", "\"replace\"", "\"improve\"", "\"instructions\"",
        "\"behavior\"", "\"says\"", "\"question\"", "\"reply\"", "\"every\"", "\"view\"", "null", "true", "0",
        "-1e999", "\" click \\t\"", "\"\\n\"", "\"\\u0000\"", "\"\\ud800\"", " ", "\t", "\n", "é", "🙂",
        "\"nothing\"" };
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(40);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // The upper bound is exclusive: a text has 0 to 39 pieces, and the empty text is among
        // those tried.
        const int length = int(random.bounded(40));
        for (int i = 0; i < length; ++i)
            text += pieces.at(int(random.bounded(qsizetype(pieces.size()))));
        if (const std::optional<Answer> answer = ExplorePrompts::parse(text)) {
            for (const Write& write : answer->records)
                EXPECT_FALSE(write.file.isEmpty());
            for (const std::optional<Steps>& steps : { answer->order, answer->propose }) {
                if (!steps)
                    continue;
                // An accepted order has something to run or something to object to, never neither.
                EXPECT_TRUE(!steps->steps.isEmpty() || steps->unreadable);
                for (const QString& step : steps->steps) {
                    EXPECT_FALSE(step.isEmpty());
                    // Matches the piece " click \t", which carries exactly these two characters at
                    // its ends before trimming.
                    EXPECT_FALSE(step.startsWith(u' ') || step.endsWith(u'\t'));
                }
            }
        }
        if (const std::optional<Improve> improve = ExplorePrompts::parseImprove(text)) {
            EXPECT_FALSE(improve->instructions.trimmed().isEmpty());
        }
    }
}

} // namespace
} // namespace tovanel
