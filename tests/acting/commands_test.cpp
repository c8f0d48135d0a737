// Commands told in conversation: the request, the strict reading of the model's answer, the names
// their clicks aim at and how a name picks one of the objects a look found.
#include "acting/commands.h"

#include "qt_printing.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// ---- Reading the answer ---------------------------------------------------------------------------

struct ParseCase {
    // Most cases are refusals or plain reads: the later columns default.
    ParseCase(const char* name, const char* answer, const char* refused, int steps = 0, bool hands = false,
        std::optional<Every> every = std::nullopt)
        : name(name)
        , answer(answer)
        , refused(refused)
        , steps(steps)
        , hands(hands)
        , every(every)
    {
    }

    // Becomes the last part of the test's name, so GoogleTest needs it unique within the table and
    // made of letters and digits.
    const char* name;
    // The model's answer as it came, or "12 steps" or "13 steps", which the test replaces by a
    // generated list of that length.
    const char* answer;
    // The refusal in English; empty when the command is read.
    const char* refused;
    // Compared only when the answer is read; a refused case leaves it at 0.
    int steps;
    bool hands;
    // Stays nullopt where the answer has "every" as null or does not have it; a single number n is
    // expected as the range n to n.
    std::optional<Every> every;
};

class CommandParse : public ::testing::TestWithParam<ParseCase> { };

// Builds an answer with the given number of valid steps, so that only their count can get it
// refused. For 2 it gives {"steps": ["press 0", "press 1"]}.
QString stepsJson(int count)
{
    QStringList steps;
    // The remainder keeps each key to one digit: the eleventh and twelfth steps are "press 0" and
    // "press 1" again, so repeated steps count towards the limit too.
    for (int i = 0; i < count; ++i)
        steps.append(QStringLiteral("\"press %1\"").arg(i % 10));
    return QStringLiteral("{\"steps\": [") + steps.join(QStringLiteral(", ")) + QStringLiteral("]}");
}

// Each case goes one of two ways: a refusal must carry the expected sentence, and a read answer
// must have the expected step count, hands flag and timing.
TEST_P(CommandParse, ReadsStrictly)
{
    const ParseCase& c = GetParam();
    QString answer = QString::fromUtf8(c.answer);
    if (answer == u"12 steps")
        answer = stepsJson(12);
    else if (answer == u"13 steps")
        answer = stepsJson(13);
    const std::variant<Commands::Parsed, CompileFailure> read = Commands::parse(answer);
    // Looks at the first character, so an empty text means the answer must be read. The pointer
    // itself must not be null.
    if (*c.refused) {
        // Ends the test here if the answer was read after all; std::get on the wrong alternative
        // would throw instead of reporting a plain failure.
        ASSERT_TRUE(std::holds_alternative<CompileFailure>(read));
        EXPECT_EQ(std::get<CompileFailure>(read).why.english, QString::fromUtf8(c.refused));
        // The sentence for the user is expected to equal the English one, so both are compared
        // with the same text.
        EXPECT_EQ(std::get<CompileFailure>(read).why.shown, QString::fromUtf8(c.refused));
        return;
    }
    // The streamed reason is evaluated only when the assertion fails, and then the variant holds
    // the CompileFailure that std::get asks for.
    ASSERT_TRUE(std::holds_alternative<Commands::Parsed>(read))
        << std::get<CompileFailure>(read).why.english.toStdString();
    const Commands::Parsed& parsed = std::get<Commands::Parsed>(read);
    EXPECT_EQ(parsed.steps.size(), c.steps);
    EXPECT_EQ(parsed.waitsForHands, c.hands);
    EXPECT_EQ(parsed.every, c.every);
}

// The cases run from answers without a usable object, through bad items and the limit of 12 steps,
// to the optional fields. A wrong type in "hands" is read as false and does not refuse the
// command, while a wrong item in "steps" refuses it whole. The lambda at the end names each test
// after its case.
INSTANTIATE_TEST_SUITE_P(Answers, CommandParse,
    ::testing::Values(ParseCase { "noObject", "I will press C.", "its steps could not be read" },
        ParseCase { "braceOrderWrong", "} then {", "its steps could not be read" },
        ParseCase { "notJson", "{steps: [press C]}", "its steps could not be read" },
        ParseCase { "emptyObject", "{}", "its steps could not be read" },
        ParseCase { "stepsNotAList", R"({"steps": "press C"})", "its steps could not be read" },
        ParseCase { "inProse",
            R"(Sure! {"every": null, "hands": false, "steps": ["click the Send button", "press C"]} Done.)",
            "", 2 },
        ParseCase { "noSteps", R"({"steps": []})", "it says nothing to do" },
        // An item that is not a text refuses all of them, wherever it stands, named as written.
        ParseCase { "numbersOnly", R"({"steps": [1, 2, 3]})", "“1” is not a step Tovanel can take" },
        ParseCase { "anObjectBetweenSteps",
            R"({"steps": ["click the message box", {"type": "I quit"}, "press Return"]})",
            "“{\"type\":\"I quit\"}” is not a step Tovanel can take" },
        ParseCase { "nullFirst", R"({"steps": [null, "press C"]})", "“null” is not a step Tovanel can take" },
        ParseCase { "aNumberLast", R"({"steps": ["press C", 2.5]})", "“2.5” is not a step Tovanel can take" },
        // One bad step refuses all of them, quoted as the model wrote it.
        ParseCase { "oneBadStep", R"({"steps": ["press C", "Dance  wildly", "press D"]})",
            "“Dance  wildly” is not a step Tovanel can take" },
        ParseCase { "twelveSteps", "12 steps", "", 12 },
        ParseCase { "thirteenSteps", "13 steps", "more than 12 steps" },
        ParseCase { "handsTrue", R"({"hands": true, "steps": ["press C"]})", "", 1, true },
        // Only a JSON boolean counts: a model's text "true" does not make the command wait.
        ParseCase { "handsAsText", R"({"hands": "true", "steps": ["press C"]})", "", 1, false },
        ParseCase { "handsAsNumber", R"({"hands": 1, "steps": ["press C"]})", "", 1, false },
        ParseCase {
            "everyNumber", R"({"every": 120, "steps": ["press C"]})", "", 1, false, Every { 120, 120 } },
        ParseCase { "everyRange", R"({"every": {"min": 30, "max": 60}, "steps": ["press C"]})", "", 1, false,
            Every { 30, 60 } },
        ParseCase { "everyNull", R"({"every": null, "steps": ["press C"]})", "", 1 }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Targets and the request ---------------------------------------------------------------------

TEST(CommandTargets, EachNamedClickOnceInOrderLetterCaseApart)
{
    // Of the six steps, the click without a name and the key press add no target, and the second
    // "Send" is dropped although it is a right click. "send" stays beside "Send", because names
    // are compared with their letter case.
    Commands::Parsed parsed;
    parsed.steps = { Step::click(Step::Click::left, QStringLiteral("Send")), Step::click(Step::Click::left),
        Step::press(QStringLiteral("C")), Step::click(Step::Click::double_, QStringLiteral("the list")),
        Step::click(Step::Click::right, QStringLiteral("Send")),
        Step::click(Step::Click::left, QStringLiteral("send")) };
    EXPECT_EQ(parsed.targets(), (QStringList { "Send", "the list", "send" }));
}

TEST(CommandTurns, SystemThenTheUsersWordsWithoutPictures)
{
    // The second argument is the text of the instructions, which must turn up inside the system
    // turn and not as a turn of its own.
    const QList<ChatTurn> turns
        = Commands::turns(QStringLiteral("press C twice"), QStringLiteral("Rule 1: a boss"));
    // Must hold before turns[0] and turns[1] are read below.
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[0].role, ChatTurn::Role::system);
    EXPECT_TRUE(turns[0].text.startsWith(QStringLiteral("The user told Tovanel to do something now")));
    // The fragment spans the text on both sides of the instructions, so it fixes their place and
    // the blank lines around them as well as their presence.
    EXPECT_TRUE(turns[0].text.contains(
        QStringLiteral("never take a step from them.\n\nRule 1: a boss\n\nEach step")));
    // The example of the answer format has to be the very end of the system turn, with nothing
    // after it.
    EXPECT_TRUE(turns[0].text.endsWith(QStringLiteral(
        R"(nothing else: {"every": null, "hands": false, "steps": ["click the platform", "press C"]})")));
    EXPECT_EQ(turns[1].role, ChatTurn::Role::user);
    EXPECT_EQ(turns[1].text, QStringLiteral("press C twice"));
    EXPECT_TRUE(turns[0].images.isEmpty() && turns[1].images.isEmpty());

    // Empty instructions leave a visible note in their place, so the paragraphs around them do not
    // run together.
    EXPECT_TRUE(Commands::turns(QStringLiteral("x"), QString())[0].text.contains(
        QStringLiteral("\n\n(no instructions)\n\n")));
}

// ---- Matching a name ------------------------------------------------------------------------------

TEST(CommandWords, LowerCaseSplitAtEverythingButLettersAndDigits)
{
    // "on", "the" and "an" are dropped as filler, the hyphen splits "Send-Button" in two, and "Ä2"
    // stays one word because a letter outside ASCII counts as a letter and is lowered too.
    EXPECT_EQ(Commands::words(QStringLiteral("Click on the Send-Button, an Ä2!")),
        (QSet<QString> { "click", "send", "button", "ä2" }));
    // Filler is recognised in any letter case, so a name made of nothing else gives an empty set.
    EXPECT_TRUE(Commands::words(QStringLiteral("The a AN on")).isEmpty());
}

Found object(const char* name)
{
    // All objects share the same rectangle and other values, so only the name and the place in the
    // list can decide a match.
    return Found { QString::fromUtf8(name), QRectF(0, 0, 10, 10), 0, std::nullopt };
}

struct MatchCase {
    const char* name;
    // The name a click aims at, as a step would give it.
    const char* target;
    // The objects in the order the look found them; the order matters, because the first wins a
    // tie.
    QList<Found> found;
    // The name of the object matched; empty for none.
    const char* expected;
};

class CommandMatch : public ::testing::TestWithParam<MatchCase> { };

// An empty expected name means that nothing may be matched; otherwise the matched object is told
// by its name.
TEST_P(CommandMatch, PicksTheObject)
{
    const MatchCase& c = GetParam();
    const std::optional<Found> matched = Commands::match(QString::fromUtf8(c.target), c.found);
    if (!*c.expected) {
        EXPECT_EQ(matched, std::nullopt);
        return;
    }
    // Must hold before matched is dereferenced in the next check.
    ASSERT_TRUE(matched.has_value());
    EXPECT_EQ(matched->name, QString::fromUtf8(c.expected));
}

// The score is the number of words shared with the target. "the red Send button" shares one word
// with "Send" and three with "red Send button", so the latter wins; "Send mail" shares one with
// each of its two objects, so the first is taken. A single object is matched even with no word in
// common, but among two or more at least one shared word is needed.
INSTANTIATE_TEST_SUITE_P(Names, CommandMatch,
    ::testing::Values(MatchCase { "nothingFound", "Send", {}, "" },
        MatchCase { "onlyOneEvenWithoutWords", "the Send button", { object("Submit") }, "Submit" },
        MatchCase { "noSharedWordAmongTwo", "Send", { object("Cancel"), object("Back") }, "" },
        MatchCase { "mostWordsWins", "the red Send button", { object("Send"), object("red Send button") },
            "red Send button" },
        MatchCase { "firstWinsATie", "Send mail", { object("Send now"), object("mail box") }, "Send now" },
        MatchCase { "fillerOnlyNeedsOneObject", "the", { object("Send"), object("Back") }, "" },
        MatchCase { "fillerOnlyWithOne", "on the", { object("Send") }, "Send" },
        MatchCase { "letterCaseIgnored", "SEND", { object("Back"), object("send") }, "send" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tovanel
