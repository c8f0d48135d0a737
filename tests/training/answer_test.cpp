/*
 * Checks two things: how raw model text is read into a ConversationAnswer, and how a question is
 * judged to repeat an earlier one. Both are table driven: a parameterized suite runs one test body
 * per row and uses the row's name as the test's name, so names within a table must be unique and
 * hold only letters, digits and underscores. The plain tests pin the helpers that the tables lean
 * on, namely cutting out the JSON object and reducing a sentence to stems.
 */
#include "training/conversation_answer.h"

#include <gtest/gtest.h>

#include <optional>

namespace tovanel {
namespace {

struct ParseCase {
    const char* name;
    const char* text;
    // Absent: no answer.
    std::optional<ConversationAnswer> expected;
};

// Starts from a default-constructed answer, so a row names just the fields that should differ from
// the defaults, and a field it leaves out is expected to stay at its default.
ConversationAnswer with(const std::function<void(ConversationAnswer&)>& edit)
{
    ConversationAnswer answer;
    edit(answer);
    return answer;
}

class ParseTest : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ParseTest, readsLeniently)
{
    const ParseCase& c = GetParam();
    const std::optional<ConversationAnswer> got = ConversationAnswer::parse(QString::fromUtf8(c.text));
    // This has to be an ASSERT: if parsing gave an answer where none was expected, going on would
    // dereference an empty optional below.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
        EXPECT_EQ(*got, *c.expected);
    }
}

// The rows separate "no answer" from "an answer with little in it". Null instructions beside a
// bare user field give no answer, while a blank instructions string gives an answer equal to the
// default one. In an instructions array the non-text items are left out and the rest are joined by
// line breaks: "- one", 3, "- two", "" becomes "- one\n- two\n", the last break coming from the
// empty item. A question that only says there is none is dropped, but "Nonetheless, ..." is kept,
// so matching the first letters would not be enough.
INSTANTIATE_TEST_SUITE_P(Answers, ParseTest,
    ::testing::Values(
        ParseCase { "fencedWithWords",
            "Sure:\n```json\n{\"reply\": \"Hi\", \"question\": \"Which tab?\"}\n```", with([](auto& a) {
                a.reply = QStringLiteral("Hi");
                a.question = QStringLiteral("Which tab?");
            }) },
        ParseCase { "noClosingBrace", "{\"reply\": \"Hi\"", std::nullopt },
        ParseCase { "notJson", "{reply: Hi}", std::nullopt },
        ParseCase { "nothingToShow", "{\"user\": \"tells\", \"instructions\": null}", std::nullopt },
        ParseCase { "blankInstructionsAlone", "{\"instructions\": \"  \\n \"}", ConversationAnswer() },
        ParseCase { "instructionsArray", "{\"instructions\": [\"- one\", 3, \"- two\", \"\"]}",
            with([](auto& a) { a.instructions = QStringLiteral("- one\n- two\n"); }) },
        ParseCase { "instructionsUntrimmed", "{\"instructions\": \"\\n- one \\n\"}",
            with([](auto& a) { a.instructions = QStringLiteral("\n- one \n"); }) },
        ParseCase { "questionNone", "{\"reply\": \"Ok\", \"question\": \"None.\"}",
            with([](auto& a) { a.reply = QStringLiteral("Ok"); }) },
        ParseCase { "questionNa", "{\"reply\": \"Ok\", \"question\": \"n/a, nothing left\"}",
            with([](auto& a) { a.reply = QStringLiteral("Ok"); }) },
        ParseCase { "questionNonetheless", "{\"question\": \"Nonetheless, which tab is open?\"}",
            with([](auto& a) { a.question = QStringLiteral("Nonetheless, which tab is open?"); }) },
        ParseCase { "userLowerCased", "{\"user\": \"Tells\", \"reply\": \"x\"}",
            with([](auto& a) { a.reply = QStringLiteral("x"); }) },
        ParseCase { "userOther", "{\"user\": \"Greets\", \"reply\": \"x\"}", with([](auto& a) {
                       // A word other than "tells" is kept, in lower case, while a number in this
                       // field leaves the default.
                       a.user = QStringLiteral("greets");
                       a.reply = QStringLiteral("x");
                   }) },
        ParseCase { "userNumber", "{\"user\": 3, \"reply\": \"x\"}",
            with([](auto& a) { a.reply = QStringLiteral("x"); }) },
        ParseCase { "flagsAsNumbersAndText",
            "{\"reply\": \"x\", \"requests\": \"true\", \"finishing\": 1, \"command\": 0}", with([](auto& a) {
                a.reply = QStringLiteral("x");
                // As a flag the number 1 counts as true. The text "true" does not, so requests
                // stays at its default here.
                a.finishing = true;
            }) },
        ParseCase {
            "flagsOtherNumber", "{\"reply\": \"x\", \"requests\": 2, \"command\": true}", with([](auto& a) {
                a.reply = QStringLiteral("x");
                // A real boolean is taken, but the number 2 is not read as true, so requests is
                // left alone.
                a.command = true;
            }) },
        ParseCase { "loopTrimmed", "{\"reply\": \"x\", \"loop\": \" \\tNow \"}", with([](auto& a) {
                       a.reply = QStringLiteral("x");
                       // Spaces and tabs around the word go and the case is lowered, so " \tNow "
                       // compares equal to "now".
                       a.loop = QStringLiteral("now");
                   }) },
        ParseCase { "loopKeepsLineBreaks", "{\"reply\": \"x\", \"loop\": \"Ask\\n\"}", with([](auto& a) {
                       a.reply = QStringLiteral("x");
                       // A line break is not trimmed, so this value stays different from a plain
                       // "ask".
                       a.loop = QStringLiteral("ask\n");
                   }) },
        ParseCase {
            "topLevelArray", "[{\"reply\": \"x\"}]", with([](auto& a) { a.reply = QStringLiteral("x"); }) }),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// The cut runs from the first opening brace to the last closing one. That is what lets code
// fences, surrounding words or an enclosing array be ignored.
TEST(ConversationAnswerTest, objectIsTheOuterBraces)
{
    EXPECT_EQ(ConversationAnswer::object(QStringLiteral("a ```{\"x\": {\"y\": 1}}``` b")),
        QStringLiteral("{\"x\": {\"y\": 1}}"));
    // Both braces are present, but the last closing one comes before the first opening one, so
    // there is nothing between them to take.
    EXPECT_EQ(ConversationAnswer::object(QStringLiteral("} then {")), std::nullopt);
    EXPECT_EQ(ConversationAnswer::object(QStringLiteral("no braces")), std::nullopt);
}

// Stems are lower case and need not be real words: "wrote" gives "wrot" and "players'" gives
// "play". Punctuation and hyphens separate words, and letters such as "ß" and "ü" count as
// letters.
TEST(RepeatsTest, stemsDropShortAndStopWords)
{
    EXPECT_EQ(Repeats::words(QStringLiteral("The players' names, who wrote them?")),
        (QStringList {
            QStringLiteral("play"), QStringLiteral("name"), QStringLiteral("who"), QStringLiteral("wrot") }));
    EXPECT_EQ(Repeats::words(QStringLiteral("Über-Größe ÄÖÜ")),
        (QStringList { QStringLiteral("über"), QStringLiteral("größ"), QStringLiteral("äöü") }));
    // A sentence made of common words alone leaves no stems at all, a case the overlap has to
    // settle without dividing by zero.
    EXPECT_TRUE(Repeats::words(QStringLiteral("it is to be, or not")).isEmpty());
}

struct RepeatCase {
    const char* name;
    const char* text;
    QStringList earlier;
    // The share of the text's own stems that the first earlier question holds. It is not
    // symmetric: extra stems in the earlier question do not lower it.
    double overlapWithFirst;
    bool repeats;
};

class RepeatTest : public ::testing::TestWithParam<RepeatCase> { };

TEST_P(RepeatTest, byStemsOrLikeness)
{
    const RepeatCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    // first() needs a list that is not empty, so the overlap given in the "nothingEarlier" row is
    // not compared.
    if (!c.earlier.isEmpty()) {
        EXPECT_DOUBLE_EQ(Repeats::overlap(text, c.earlier.first()), c.overlapWithFirst);
    }
    // With 0.7 as the limit, an overlap of 2/3 (about 0.67) is not yet a repeat.
    EXPECT_EQ(Repeats::isRepeat(text, c.earlier, 0.7), c.repeats);
}

// In the first row "red" and "tab" are held and "shows" is not, which gives 2/3. "Is it so?" has
// no stems and counts as fully held, so it repeats whatever came earlier, yet with nothing earlier
// it repeats nothing.
INSTANTIATE_TEST_SUITE_P(Questions, RepeatTest,
    ::testing::Values(RepeatCase { "twoThirdsIsNoRepeat", "red tab shows",
                          { QStringLiteral("the tab is red") }, 2.0 / 3.0, false },
        RepeatCase { "allStemsHeld", "Which tab is red?", { QStringLiteral("Is the red tab the one open?") },
            1.0, true },
        RepeatCase { "onlyCommonWordsRepeatsAnything", "Is it so?", { QStringLiteral("Who writes here?") },
            1.0, true },
        RepeatCase { "nothingEarlier", "Is it so?", {}, 0, false },
        RepeatCase { "alikeByLetters", "What does the green dot mean",
            { QStringLiteral("What does the green dot mean?!") }, 1.0, true },
        RepeatCase { "different", "Who writes the grey messages?",
            { QStringLiteral("What does the green dot mean?") }, 0.0, false }),
    [](const ::testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tovanel
