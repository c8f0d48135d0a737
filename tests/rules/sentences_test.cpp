/*
 * Tests both ends of an exchange with a chat model: the request that Sentences::turns builds from
 * a user's instructions, and the form that Sentences::compile builds from the model's answer.
 * Request texts are compared word for word, so a change of wording in the code has to be made here
 * too. One example answer ties the two ends together: the request shows it to the model, and
 * compile must turn it into a complete, known form. Other answer tests read JSON fragments against
 * short instructions, whose flags in braces decide which references a rule may use, while a
 * resolver made by publishing() plays the other behaviors.
 */
#include "rules/sentences.h"

#include "qt_printing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// Goes through UTF-8 because some expected lines hold characters outside ASCII, such as the curly
// quotes in “7”; a Latin-1 conversion would turn each of them into several wrong characters.
QString q(const char* text)
{
    return QString::fromUtf8(text);
}

// Writes the object back as compact text, since compile takes the answer as a string. QJsonObject
// keeps its keys sorted, so the result need not have the order or spacing of the literal it came
// from.
QString json(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Text that is not valid JSON, or whose top level is not an object, gives an empty object and no
// error, so a slip in a test literal shows up only through what the test expects afterwards.
QJsonObject parsed(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// ---- The request ----------------------------------------------------------------------------------

const char* const fixedText
    = "Tovanel watches an area of another program's window, finds the objects in it and acts on them with "
      "the "
      "mouse and keyboard, as the user taught it. You turn the user's instructions into parts. Use only what "
      "the user's words say: never add a step, an object or a condition, and never look for one anywhere but "
      "in the instructions.\n"
      "\n"
      "Flags are named only in double braces. {{name}} alone is this behavior's own flag, which it records. "
      "{{behavior}}.{{flag}} and {{project}}.{{behavior}}.{{flag}} are flags of other behaviors, which it "
      "reads. Always write a reference exactly as the user wrote it, braces and all. Words without braces "
      "never name a flag.\n"
      "\n"
      "A rule says what to do when something is seen, or every so often. Each rule gives these keys, in this "
      "order:\n"
      "- \"every\": for a rule on a timer (\"every 5 minutes\", \"every 30 to 60 seconds\"), its time in "
      "seconds as {\"min\": 30, \"max\": 60}, the same number twice for one time; null for a rule started by "
      "something seen.\n"
      "- \"when\": what is seen, in the user's words, in the form \"<the thing> appears\"; for a rule on a "
      "timer, what must be showing at its time, as \"<the thing> is showing\", or \"\" when it names nothing "
      "to see.\n"
      "- \"only_if\": a condition on anything other than what is seen, in the user's words, or \"\".\n"
      "- \"requires\": each condition on a flag in braces, as {\"ref\": the reference exactly as written, "
      "\"test\": one of \"yes\", \"no\", \"there\", \"not there\", \"above\", \"below\", \"value\": the "
      "number for above and below, else 0}. \"there\" means the flag has a value, or is a list with anything "
      "in it; \"above\" and \"below\" compare a number, or how many things a list holds; text is never "
      "compared. A condition on another behavior's flag said in words without braces still goes here, with "
      "\"ref\" \"\". [] when there is none.\n"
      "- \"from_flag\": true only when the user said to start this rule from a flag changing rather than "
      "from "
      "something seen; otherwise false.\n"
      "- \"hands\": true only when the user said to wait until they are not using the keyboard or mouse, for "
      "this rule or for every action; otherwise false.\n"
      "- \"steps\": what to do, in order, each beginning with one of: click, right-click, double-click, "
      "press, type, scroll up, scroll down, wait. \"click it\" clicks the thing seen; keys are written "
      "exactly as the user wrote them (\"press Ctrl+F\", \"press 1\"); a wait is in seconds (\"wait 0.5 "
      "s\"); "
      "a step said as a description is that step; [] when it does nothing.\n"
      "\n"
      "Everything else the instructions say (what a thing is or looks like, what something on the screen "
      "means, how a flag it reads is used) goes in \"descriptions\", one sentence each, in the user's words, "
      "with every reference in it exactly as written.";

// Serves as the request's closing example, as an answer for compile and as the expected parts
// text, so a change here has to be followed in the form that TheExampleAnswerGivesItsForm spells
// out. Its flags are those of exampleSource: a condition on a flag that the instructions do not
// name would cost the rule.
const char* const exampleAnswer
    = "{\"descriptions\": [\"An enemy is a red triangle.\"], \"records\": [{\"flag\": \"health\", \"kind\": "
      "\"number\", \"records\": \"the health bar's percent\"}], \"rules\": [{\"every\": null, \"when\": \"an "
      "enemy appears\", \"only_if\": \"\", \"requires\": [{\"ref\": \"{{Scanner}}.{{enemies}}\", \"test\": "
      "\"above\", \"value\": 3}], \"from_flag\": false, \"hands\": false, \"steps\": [\"click it\", \"press "
      "1\"]}], \"unplaced\": []}";

// Starts with its own blank line because it is appended directly, either to the fixed text or to
// the paragraph about recorded flags. The example comes last, so the request ends on its closing
// brace.
QString closingText()
{
    return q("\n\nA line that cannot be carried into a rule or a description goes in \"unplaced\", exactly "
             "as "
             "written.\n\nAnswer with one JSON object and nothing else: ")
        + q(exampleAnswer);
}

// {{Scanner}}.{{enemies}} has two names, so it is a flag that is read, not one this behavior
// records, and the system text goes from the fixed part straight to the closing one. A name alone
// in braces would add the paragraph tested next.
TEST(CompileRequest, WithoutOwnFlagsIsTheFixedTextAndTheExample)
{
    const QString instructions = q("  When {{Scanner}}.{{enemies}} is above 3, click the enemy.\n");
    const QList<ChatTurn> turns = Sentences::turns(instructions);
    // Stops the test if the count is wrong, as the lines below index both turns.
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[0].role, ChatTurn::Role::system);
    EXPECT_EQ(turns[0].text, q(fixedText) + closingText());
    EXPECT_EQ(turns[1].role, ChatTurn::Role::user);
    // Spaces and line breaks around the words are the user's and go unchanged.
    EXPECT_EQ(turns[1].text, instructions);
    EXPECT_TRUE(turns[0].images.isEmpty());
    EXPECT_TRUE(turns[1].images.isEmpty());
}

// Names are matched without regard to case, so {{Health}} and the later {{health}} are one flag,
// listed once with the spelling that came first. {{ammo left}} shows that a name may hold a blank,
// and {{Scanner}}.{{enemies}} is left out because it belongs to another behavior.
TEST(CompileRequest, ListsOwnFlagsOnceAsFirstWritten)
{
    const QList<ChatTurn> turns
        = Sentences::turns(q("Record {{Health}} and {{ammo left}}; read {{Scanner}}.{{enemies}}; when "
                             "{{health}} is low, press 1."));
    // The paragraph on recorded flags stands between the fixed text and the closing text, so the
    // example answer is still the last thing the model reads in this turn.
    EXPECT_EQ(turns[0].text,
        q(fixedText)
            + q("\n\nThe flags this behavior records: {{Health}}, {{ammo left}}. For each of them, give an "
                "entry in "
                "\"records\": {\"flag\": its name, \"kind\": \"yes/no\", \"number\", \"text\" or \"list\" "
                "(what "
                "one value of it is, from what the user says it records), \"records\": what it records and "
                "how "
                "to tell each value, in the user's words, with every value they gave}.")
            + closingText());
}

TEST(CompileRequest, TheExampleAnswerIsOneJsonObject)
{
    const QJsonObject example = parsed(exampleAnswer);
    // parsed() gives an empty object for broken JSON, so this is the check that the literal is
    // well formed; it is pieced together from several strings, where a lost quote or comma is easy
    // to miss.
    ASSERT_FALSE(example.isEmpty());
    // keys() returns the names sorted, whatever their order in the text, so this checks that these
    // top-level keys are present and that there is no other.
    EXPECT_EQ(example.keys(), (QStringList { q("descriptions"), q("records"), q("rules"), q("unplaced") }));
}

struct LevelCase {
    Thinking thinking;
    // Compared exactly, which is sound because the limits are whole seconds and a double holds
    // those without rounding.
    double seconds;
    // No value and 0.0 are different results: std::optional compares them as unequal, so a level
    // that should have no temperature fails if it gives zero.
    std::optional<double> temperature;
};

// Has no members of its own; it joins the test body to the table of cases through its name and the
// parameter type.
class CompileSettings : public ::testing::TestWithParam<LevelCase> { };

TEST_P(CompileSettings, FollowTheThinkingLevel)
{
    EXPECT_EQ(Sentences::timeLimitSeconds(GetParam().thinking), GetParam().seconds);
    EXPECT_EQ(Sentences::temperature(GetParam().thinking), GetParam().temperature);
}

// The time limit does not tell the levels apart by itself: none, low and off share 120 seconds,
// and on has the 300 of high. Of those at 120, low is the one without a temperature.
INSTANTIATE_TEST_SUITE_P(Levels, CompileSettings,
    ::testing::Values(LevelCase { Thinking::none, 120, 0.0 }, LevelCase { Thinking::low, 120, std::nullopt },
        LevelCase { Thinking::medium, 180, std::nullopt }, LevelCase { Thinking::high, 300, std::nullopt },
        LevelCase { Thinking::max, 600, std::nullopt }, LevelCase { Thinking::off, 120, 0.0 },
        LevelCase { Thinking::on, 300, std::nullopt }));

// shown() replaces the source by the sentences followed by the unplaced lines, one per line, and
// leaves the rest of the form as it was, which the comparison with a changed copy checks. The
// empty unplaced entry leaves no trace, not even a line break at the end.
TEST(Shown, PutsTheSentencesAndUnplacedLinesIntoTheSource)
{
    Compiled form;
    form.source = q("old words");
    form.sentences = q("An enemy is red.");
    form.unplaced = { q("A"), QString() };
    Compiled expected = form;
    expected.source = q("An enemy is red.\nA");
    EXPECT_EQ(Sentences::shown(form), expected);

    // With neither sentences nor unplaced lines the source comes out empty: the old words are not
    // kept as a fallback.
    Compiled wordsOnly;
    wordsOnly.source = q("words");
    EXPECT_EQ(Sentences::shown(wordsOnly).source, QString());
}

// ---- Reading the answer ---------------------------------------------------------------------------

const char* const exampleSource
    = "An enemy is a red triangle. {{health}} is the health bar's percent. When an "
      "enemy appears and {{Scanner}}.{{enemies}} is above 3, click it and press 1.";

// Builds the resolver that compile asks about a flag of another behavior. The kind is captured by
// value, so the returned function stays valid after this call ends. The flag it is asked about is
// ignored, so each read gets the same reply.
Sentences::Resolve publishing(std::optional<FlagKind> kind)
{
    return [kind](const FlagRead&) -> std::optional<FlagSpec> {
        // No kind stands for a flag that nothing publishes, which is not the same as a flag of the
        // wrong kind: the first leaves a condition in place, the second costs the rule.
        if (!kind)
            return std::nullopt;
        return FlagSpec { q("enemies"), *kind, std::nullopt, QString() };
    };
}

// Follows one answer through the whole of compile and compares the complete form, so a stray value
// in a field that no other test looks at can still show up here.
TEST(Compile, TheExampleAnswerGivesItsForm)
{
    // The prose and the code fence around the object must not matter: compile cuts the JSON object
    // out of the answer.
    const QString answer = q("Here are the parts:\n```json\n") + q(exampleAnswer) + q("\n```\nDone.");
    const std::optional<Compiled> form
        = Sentences::compile(answer, q(exampleSource), publishing(FlagKind::number));
    ASSERT_TRUE(form);

    Compiled expected;
    expected.source = q(exampleSource);
    // The sentences are rebuilt from the parts, not copied from the instructions: the description
    // first, then the recorded flag, then the rule. The condition moves to the end as "only if",
    // and the test "above" with the value 3 becomes "above 3".
    expected.sentences
        = q("An enemy is a red triangle.\n"
            "It records {{health}}, a number: the health bar's percent.\n"
            "When an enemy appears, click it, then press 1, only if {{Scanner}}.{{enemies}} is "
            "above 3.");
    Rule rule;
    rule.when = q("an enemy appears");
    rule.steps = { Step::click(Step::Click::left), Step::press(q("1")) };
    // The first field of the read stays empty, as the reference has two names and no project
    // before them.
    rule.requires_ = { Requirement { FlagRead { std::nullopt, q("Scanner"), q("enemies"), false },
        Requirement::Test::above, std::nullopt, 3.0 } };
    expected.rules = { rule };
    expected.notUsedEnglish = QStringList {};
    // Only {{health}}, the name that stands alone in braces, is published; {{Scanner}}.{{enemies}}
    // goes into reads.
    expected.publishes
        = { FlagSpec { q("health"), FlagKind::number, std::nullopt, q("the health bar's percent") } };
    expected.reads = { FlagRead { std::nullopt, q("Scanner"), q("enemies"), false } };
    expected.braces = true;
    // The parts keep the cut object character for character, blanks included, without the prose
    // and the fence.
    expected.parts = q(exampleAnswer);
    EXPECT_EQ(*form, expected);
    // The read is spelled as the instructions write it.
    EXPECT_EQ(form->rules[0].requires_[0].read.behavior, q("Scanner"));
}

struct ShapeCase {
    // Becomes the last part of the test's name through the lambda in the instantiation, so it has
    // to be unique in its table and made of letters, digits and underscores.
    const char* name;
    const char* answer;
    const char* source;
    // Whether a form comes out at all; what it holds is left to other tests.
    bool made;
};

class AnswerShape : public ::testing::TestWithParam<ShapeCase> { };

// Whether an empty answer will do depends on the instructions. For "Click the enemy." the answer
// {} gives no form, since words were said and nothing came of them. For instructions of blanks
// alone the same {} gives one, and so it does for "Record {{health}}.", where the flag itself is
// content.
TEST_P(AnswerShape, GivesAFormOnlyForAnObjectWithSomethingInIt)
{
    const std::optional<Compiled> form
        = Sentences::compile(q(GetParam().answer), q(GetParam().source), publishing(std::nullopt));
    EXPECT_EQ(form.has_value(), GetParam().made);
}

// The first four cases hold no single readable object: plain prose, an array with two objects, a
// closing brace that stands only before the opening one, and a comma before a closing bracket,
// which JSON does not allow. rulesDroppedForWords can be parsed, but one item has neither a time
// nor anything seen and the other is a number, so it ends like {}. A single unplaced line is
// enough for a form.
INSTANTIATE_TEST_SUITE_P(Answers, AnswerShape,
    ::testing::Values(ShapeCase { "prose", "I cannot help with that.", "Click the enemy.", false },
        ShapeCase {
            "array", "[{\"descriptions\": [\"x\"]}, {\"unplaced\": [\"y\"]}]", "Click the enemy.", false },
        ShapeCase { "noClosingBrace", "} {\"descriptions\": [\"x\"]", "Click the enemy.", false },
        ShapeCase { "brokenJson", "{\"descriptions\": [\"x\",]}", "Click the enemy.", false },
        ShapeCase { "emptyForWords", "{}", "Click the enemy.", false },
        ShapeCase { "rulesDroppedForWords", "{\"rules\": [{\"every\": null, \"when\": \"\"}, 5]}",
            "Click the enemy.", false },
        ShapeCase { "emptyForBlank", "{}", " \n ", true },
        ShapeCase {
            "onlyUnplaced", "{\"unplaced\": [\"do it well\"]}", "Click the enemy, do it well.", true },
        ShapeCase { "ownFlagOnly", "{}", "Record {{health}}.", true }),
    [](const auto& info) { return std::string(info.param.name); });

// braces is true and parts is filled although the instructions are empty, so neither of them
// depends on a flag being named.
TEST(Compile, ABlankFormKeepsTheCutObject)
{
    const std::optional<Compiled> form
        = Sentences::compile(q("sure: {} ok"), q(""), publishing(std::nullopt));
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->braces);
    EXPECT_EQ(form->parts, q("{}"));
    EXPECT_TRUE(form->rules.isEmpty());
    EXPECT_EQ(form->notUsedEnglish, QStringList {});
}

// Entries are trimmed, and an empty text or an entry that is not a text is skipped without a line,
// so one of the three is left. An unreadable step is treated differently: its line keeps the
// blanks around it.
TEST(Compile, UnplacedLinesAreNotUsedInBothLanguages)
{
    const std::optional<Compiled> form = Sentences::compile(
        q("{\"unplaced\": [\"  be quick \", \"\", 3]}"), q("Be quick."), publishing(std::nullopt));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->unplaced, QStringList { q("be quick") });
    EXPECT_EQ(form->notUsed, QStringList { q("be quick") });
    EXPECT_EQ(form->notUsedEnglish, QStringList { q("be quick") });
    EXPECT_TRUE(form->rules.isEmpty());
}

// One rule item read against the example's instructions: what became of it.
struct RuleCase {
    const char* name;
    // One item of the answer's "rules" list. If its "only_if" names another behavior's flag, a
    // condition in "requires" must read that flag too, or the rule is dropped. Names match without
    // regard to case, so {{scanner}}.{{Enemies}} is covered by a condition on
    // {{Scanner}}.{{enemies}}.
    const char* rule;
    // The kind the resolver reports for a flag the rule reads; no value means that nothing
    // publishes it. It matters for the condition's test: "yes" on a number costs the rule, while
    // "above" is accepted for a list.
    std::optional<FlagKind> published;
    // 1 if the item became a rule, 0 if it was dropped. A rule that is kept may still leave lines
    // in notUsed.
    qsizetype rules;
    // The lines in the order compile gives them. Each begins with what starts the rule: its "when"
    // text, or its time if it names nothing to see, as "every 5 to 10 s" where "when" is "-". The
    // reason for dropping a rule comes after the lines for its unreadable steps.
    std::vector<const char*> notUsed;
};

class RuleItems : public ::testing::TestWithParam<RuleCase> { };

// The form exists even when the item is dropped, because exampleSource records {{health}} and that
// alone is enough for a form. With instructions that name no flag, an item that leaves neither a
// rule nor a line would fail the first assertion.
TEST_P(RuleItems, CostOnlyWhatCannotBeRead)
{
    QJsonObject answer;
    // The case is the only item in the answer, so each line in notUsed can come from nothing else.
    answer.insert(q("rules"), QJsonArray { parsed(GetParam().rule) });
    const std::optional<Compiled> form
        = Sentences::compile(json(answer), q(exampleSource), publishing(GetParam().published));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->rules.size(), GetParam().rules);
    // One list serves both comparisons, as the lines are expected to be the same in notUsed and
    // notUsedEnglish.
    QStringList expected;
    for (const char* line : GetParam().notUsed)
        expected.append(q(line));
    EXPECT_EQ(form->notUsed, expected);
    EXPECT_EQ(form->notUsedEnglish, expected);
}

// An unreadable text costs only itself as long as no readable step follows: "click it", "press
// return", "fly" keep the rule with its first two steps. If a readable one follows, as in "dance
// wildly", "click it", the rule is dropped, since going on without the lost step would not be what
// was asked. The limit of 12 counts readable steps, so 12 of them with three unreadable ones pass
// and 13 do not. Conditions are stricter: the first that cannot be used costs the rule, and later
// ones are not read.
INSTANTIATE_TEST_SUITE_P(Rules, RuleItems,
    ::testing::Values(
        RuleCase { "made", R"({"when": "an enemy appears", "steps": ["click it"]})", std::nullopt, 1, {} },
        RuleCase {
            "noWhenNoTimer", R"({"every": null, "when": "", "steps": ["click it"]})", std::nullopt, 0, {} },
        RuleCase { "timerWithoutWhen", R"({"every": 5, "when": "None", "steps": ["press 1"]})", std::nullopt,
            1, {} },
        RuleCase { "unreadableStep",
            R"({"when": "an enemy appears", "steps": ["click it", " dance wildly "]})", std::nullopt, 1,
            { "an enemy appears:  dance wildly " } },
        // An item that is not a text stops the rule wherever it stands, and its line names it.
        RuleCase { "numberLast",
            R"({"when": "an enemy appears", "steps": ["click it", " dance wildly ", 7]})", std::nullopt, 0,
            { "an enemy appears:  dance wildly ",
                "an enemy appears: not made, as “7” is not a step Tovanel can take" } },
        RuleCase { "objectBetweenSteps",
            R"({"when": "a message is seen", "steps": ["click the message box", {"type": "I quit"}, "press Return"]})",
            std::nullopt, 0,
            { "a message is seen: not made, as “{\"type\":\"I quit\"}” is not a step Tovanel can take" } },
        RuleCase { "nullFirst", R"({"when": "an enemy appears", "steps": [null, "click it"]})", std::nullopt,
            0, { "an enemy appears: not made, as “null” is not a step Tovanel can take" } },
        RuleCase { "listAmongSteps", R"({"every": 5, "when": "", "steps": ["press 1", ["press 2"]]})",
            std::nullopt, 0, { "every 5 s: not made, as “[\"press 2\"]” is not a step Tovanel can take" } },
        RuleCase { "refusedStepBeforeOthers",
            R"({"when": "an enemy appears", "steps": ["click it", "press ctrl+alt+f2", "press return"]})",
            std::nullopt, 0,
            { "an enemy appears: ctrl+alt+f2 is not used: that key belongs to the desktop, not to a program.",
                "an enemy appears: not made, as “press ctrl+alt+f2” is not a step Tovanel can take" } },
        RuleCase { "unreadableFirstStep",
            R"({"when": "an enemy appears", "steps": [" dance wildly ", "click it", "fly", "press return"]})",
            std::nullopt, 0,
            { "an enemy appears:  dance wildly ", "an enemy appears: fly",
                "an enemy appears: not made, as “dance wildly” is not a step Tovanel can take" } },
        RuleCase { "unreadableLastSteps",
            R"({"when": "an enemy appears", "steps": ["click it", "press return", "fly", "press ctrl+alt+f2"]})",
            std::nullopt, 1,
            { "an enemy appears: fly",
                "an enemy appears: ctrl+alt+f2 is not used: that key belongs to the desktop, not to a "
                "program." } },
        RuleCase { "unreadableLastStepsAndANumber",
            R"({"when": "an enemy appears", "steps": ["click it", "press return", "fly", 7, "press ctrl+alt+f2"]})",
            std::nullopt, 0,
            { "an enemy appears: fly",
                "an enemy appears: ctrl+alt+f2 is not used: that key belongs to the desktop, not to a "
                "program.",
                "an enemy appears: not made, as “7” is not a step Tovanel can take" } },
        RuleCase { "unreadableStepOfATimer",
            R"({"every": {"min": 5, "max": 10}, "when": "-", "steps": ["fly"]})", std::nullopt, 1,
            { "every 5 to 10 s: fly" } },
        RuleCase { "thirteenSteps",
            R"({"when": "an enemy appears", "steps": ["press 1", "press 2", "press 3", "press 4", "press 5",
                "press 6", "press 7", "press 8", "press 9", "press 0", "press a", "press b", "press c"]})",
            std::nullopt, 0, { "an enemy appears: more than 12 steps" } },
        RuleCase { "twelveStepsAndThreeUnreadable",
            R"({"when": "an enemy appears", "steps": ["press 1", "press 2", "press 3", "press 4", "press 5",
                "press 6", "press 7", "press 8", "press 9", "press 0", "press a", "press b", "x", "y", "z"]})",
            std::nullopt, 1, { "an enemy appears: x", "an enemy appears: y", "an enemy appears: z" } },
        RuleCase { "conditionNotAnObject", R"({"when": "an enemy appears", "requires": [5], "steps": []})",
            std::nullopt, 0, { "an enemy appears: not made, as its condition could not be read" } },
        RuleCase { "unknownTest",
            R"({"when": "an enemy appears", "requires": [{"ref": "{{Scanner}}.{{enemies}}", "test": "maybe"}]})",
            std::nullopt, 0, { "an enemy appears: not made, as its condition could not be read" } },
        RuleCase { "noBraces",
            R"({"when": "an enemy appears", "requires": [{"ref": "enemies", "test": "yes"}]})", std::nullopt,
            0, { "an enemy appears: not made, as its condition names no flag in braces" } },
        RuleCase { "ownFlag",
            R"({"when": "an enemy appears", "requires": [{"ref": "{{health}}", "test": "yes"}]})",
            std::nullopt, 0,
            { "an enemy appears: not made, as its condition is on its own flag {{health}}, which it "
              "records" } },
        RuleCase { "notInInstructions",
            R"({"when": "an enemy appears", "requires": [{"ref": "{{Radar}}.{{ships}}", "test": "yes"}]})",
            std::nullopt, 0,
            { "an enemy appears: not made, as its condition names {{Radar}}.{{ships}}, which the "
              "instructions do "
              "not" } },
        RuleCase { "noNumber",
            R"({"when": "an enemy appears", "requires": [{"ref": "{{Scanner}}.{{enemies}}", "test": "above", "value": "many"}]})",
            std::nullopt, 0,
            { "an enemy appears: not made, as its condition on {{Scanner}}.{{enemies}} gives no number" } },
        RuleCase { "numberAmongWords",
            R"({"when": "an enemy appears", "requires": [{"ref": "{{Scanner}}.{{enemies}}", "test": "above", "value": "about 3 of them"}]})",
            FlagKind::list, 1, {} },
        RuleCase { "kindTheTestDoesNotTake",
            R"({"when": "an enemy appears", "requires": [{"ref": "{{Scanner}}.{{enemies}}", "test": "yes"}]})",
            FlagKind::number, 0,
            { "an enemy appears: not made, as {{Scanner}}.{{enemies}} is a number, which that test does not "
              "take" } },
        RuleCase { "nothingPublishesItYet",
            R"({"when": "an enemy appears", "requires": [{"ref": "{{Scanner}}.{{enemies}}", "test": "yes"}]})",
            std::nullopt, 1, {} },
        RuleCase { "laterConditionsAreNotRead",
            R"({"when": "an enemy appears", "requires": [{"ref": "x", "test": "yes"}, 5]})", std::nullopt, 0,
            { "an enemy appears: not made, as its condition names no flag in braces" } },
        RuleCase { "onlyIfOnAFlagNoConditionReads",
            R"({"when": "an enemy appears", "only_if": "{{Scanner}}.{{enemies}} is above 3"})", std::nullopt,
            0,
            { "an enemy appears: not made, as its condition on {{Scanner}}.{{enemies}} could not be read" } },
        RuleCase { "onlyIfOnItsOwnFlag", R"({"when": "an enemy appears", "only_if": "{{ health }} is low"})",
            std::nullopt, 0,
            { "an enemy appears: not made, as its condition is on its own flag {{ health }}, which it "
              "records" } },
        RuleCase { "onlyIfCovered",
            R"({"when": "an enemy appears", "only_if": "{{scanner}}.{{Enemies}} is above 3",
                "requires": [{"ref": "{{Scanner}}.{{enemies}}", "test": "above", "value": 3}]})",
            std::nullopt, 1, {} }),
    [](const auto& info) { return std::string(info.param.name); });

// The strictness lies in what counts as true: the text "TRUE" does for "hands" and the number 1
// for "from_flag", but the text "yes" does not. Blanks around "when" and "only_if" are cut. A
// test's name is matched without regard to case or underscores, so "Not_There" and "notthere" are
// the same test.
TEST(Compile, ReadsTheRuleFieldsStrictly)
{
    const char* const answer = R"({"rules": [
        {"when": " an enemy appears ", "only_if": " it is day ", "hands": "TRUE", "from_flag": 1,
         "requires": [{"ref": "{{ scanner }}.{{ENEMIES}}", "test": "Not_There", "value": 4},
                      {"ref": "{{Scanner}}.{{enemies}}", "test": "notthere"}],
         "steps": ["click it"]},
        {"every": 60, "when": "a chat is open", "hands": "yes", "from_flag": true, "steps": []}]})";
    const std::optional<Compiled> form
        = Sentences::compile(q(answer), q(exampleSource), publishing(std::nullopt));
    ASSERT_TRUE(form);
    ASSERT_EQ(form->rules.size(), 2);
    const Rule& seen = form->rules[0];
    EXPECT_EQ(seen.when, q("an enemy appears"));
    EXPECT_EQ(seen.onlyIf, q("it is day"));
    EXPECT_TRUE(seen.waitsForHands);
    EXPECT_TRUE(seen.fromFlag);
    // Two equal conditions are kept once; the value of a test without a measure is dropped, and the
    // flag is spelled as the instructions spell it.
    ASSERT_EQ(seen.requires_.size(), 1);
    EXPECT_EQ(seen.requires_[0].test, Requirement::Test::notThere);
    EXPECT_EQ(seen.requires_[0].value, std::nullopt);
    EXPECT_EQ(seen.requires_[0].read.behavior, q("Scanner"));
    EXPECT_EQ(seen.requires_[0].read.flag, q("enemies"));

    // An empty list of steps does not cost the rule; it is kept with nothing to do.
    const Rule& timed = form->rules[1];
    // A single number is both the shortest and the longest time.
    EXPECT_EQ(timed.every, (Every { 60, 60 }));
    EXPECT_FALSE(timed.waitsForHands);
    EXPECT_FALSE(timed.fromFlag);
    // This rule has no "only_if" key, which must give no value at all.
    EXPECT_EQ(timed.onlyIf, std::nullopt);
}

// Six conditions go in and four come out. The third repeats the first, as "3 of them" is read as 3
// and {{ SCANNER }} as Scanner; the fifth repeats the second, as -0.0 equals 0. "below" 3 stays
// beside "above" 3 because the test differs.
TEST(Compile, ConditionsThatDifferOnlyInTheirThresholdAreEachKept)
{
    // Equal conditions are told apart by a form made once each; thresholds that differ must stay
    // apart, and one threshold written two ways, or as 0 and -0, is one condition.
    const char* const answer = R"({"rules": [{"when": "an enemy appears",
        "only_if": "{{scanner}}.{{Enemies}} is between 0 and 3",
        "requires": [{"ref": "{{Scanner}}.{{enemies}}", "test": "above", "value": 3},
                     {"ref": "{{Scanner}}.{{enemies}}", "test": "above", "value": 0},
                     {"ref": "{{ SCANNER }}.{{enemies}}", "test": "above", "value": "3 of them"},
                     {"ref": "{{Scanner}}.{{enemies}}", "test": "below", "value": 3},
                     {"ref": "{{Scanner}}.{{enemies}}", "test": "above", "value": -0.0},
                     {"ref": "{{Scanner}}.{{enemies}}", "test": "above", "value": 3.0000000000000004}],
        "steps": ["click it"]}]})";
    const std::optional<Compiled> form
        = Sentences::compile(q(answer), q(exampleSource), publishing(FlagKind::number));
    ASSERT_TRUE(form);
    ASSERT_EQ(form->rules.size(), 1);
    QList<std::pair<Requirement::Test, double>> kept;
    // No condition here has the threshold -1, so a value that got lost shows as a mismatch and
    // cannot pass for one of the others.
    for (const Requirement& requirement : form->rules[0].requires_)
        kept.append({ requirement.test, requirement.value.value_or(-1) });
    // The order is that of first appearance. The last number is the next double after 3, about
    // 4.4e-16 higher, so comparing thresholds through text of 16 significant digits would write
    // both as 3 and merge them.
    const QList<std::pair<Requirement::Test, double>> expected { { Requirement::Test::above, 3 },
        { Requirement::Test::above, 0 }, { Requirement::Test::below, 3 },
        { Requirement::Test::above, 3.0000000000000004 } };
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(form->notUsed, QStringList());
}

struct RecordCase {
    const char* name;
    // One or more members of the answer object without the braces around it. The test splices them
    // in as text, so a case can give "records" and "publishes" together.
    const char* records;
    FlagKind kind;
    // The flag's description, empty when the answer gives none.
    const char* gives;
};

class Records : public ::testing::TestWithParam<RecordCase> { };

// The expected name is Health in each case, though the answers write health or {{ HEALTH }}: the
// spelling of the instructions wins, and the answer supplies only the kind and the description.
TEST_P(Records, GiveTheOwnFlagItsKindAndDescription)
{
    const QString answer = q("{\"descriptions\": [\"x\"], ") + q(GetParam().records) + u'}';
    const std::optional<Compiled> form
        = Sentences::compile(answer, q("Record {{Health}} as you see it."), publishing(std::nullopt));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->publishes,
        (QList<FlagSpec> { FlagSpec { q("Health"), GetParam().kind, std::nullopt, q(GetParam().gives) } }));
}

// Without a fitting entry, or with a kind that is unknown or not a text, the flag is taken as
// text. An unknown kind does not cost the description: "colour" with "hue" gives a text described
// as hue. "publishes", with "name" and "gives", is read like "records", and "records" wins when
// both name the flag. An entry with an empty "flag" is skipped, not matched by its "name". The
// prefix Answers is used twice, which GoogleTest allows because the suites differ.
INSTANTIATE_TEST_SUITE_P(Answers, Records,
    ::testing::Values(RecordCase { "none", "\"rules\": []", FlagKind::text, "" },
        RecordCase { "records", R"("records": [{"flag": "health", "kind": "number", "records": " hp \n"}])",
            FlagKind::number, "hp" },
        RecordCase { "referenceAsName", R"("records": [{"flag": "{{ HEALTH }}", "kind": "yes/no"}])",
            FlagKind::yesNo, "" },
        RecordCase { "unknownKind", R"("records": [{"flag": "health", "kind": "colour", "records": "hue"}])",
            FlagKind::text, "hue" },
        RecordCase { "kindNotAText", R"("records": [{"flag": "health", "kind": 5}])", FlagKind::text, "" },
        RecordCase { "olderPublishes",
            R"("publishes": [{"name": "health", "kind": "list", "gives": "items"}])", FlagKind::list,
            "items" },
        RecordCase { "firstWins",
            R"("records": [{"flag": "health", "kind": "number", "records": "hp"}],
               "publishes": [{"name": "health", "kind": "list", "gives": "items"}])",
            FlagKind::number, "hp" },
        RecordCase { "emptyFlagIsSkipped",
            R"("records": [{"flag": "", "name": "health", "kind": "number"}, {"flag": "health", "kind": "list"}])",
            FlagKind::list, "" },
        RecordCase { "otherNamesUnused", R"("records": [{"flag": "mana", "kind": "number"}, "x"])",
            FlagKind::text, "" }),
    [](const auto& info) { return std::string(info.param.name); });

// The period is added without regard to other marks, so the question ends in "?.", while the
// description that already has a period is left alone.
TEST(Compile, SentencesEndInAPeriodAndLostReferencesAreListed)
{
    // Two names make a read and one name alone a recorded flag; the chain of four is not counted
    // as a read, which leaves two.
    const QString source = q("A {{Scanner}}.{{ships}} count and {{Radar}}.{{range}} matter. {{Score}} too. "
                             "{{bad}}.{{a}}.{{b}}.{{c}}");
    const std::optional<Compiled> form = Sentences::compile(
        q(R"({"descriptions": ["Ships are grey", "Is {{scanner}}.{{Ships}} high?", "{{BAD}}.{{a}}.{{b}}.{{c}}."]})"),
        source, publishing(std::nullopt));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->sentences,
        q("Ships are grey.\nIs {{scanner}}.{{Ships}} high?.\n{{BAD}}.{{a}}.{{b}}.{{c}}.\n"
          "It records {{Score}}, a text."));
    // A reference is lost when it stands in the instructions but in none of the sentences.
    // {{Scanner}}.{{ships}} is found in spite of its different case, and {{Score}} stands in the
    // line on what is recorded, so only {{Radar}}.{{range}} is left.
    EXPECT_EQ(form->lost, QStringList { q("{{Radar}}.{{range}}") });
    EXPECT_EQ(form->reads.size(), 2);
}

} // namespace
} // namespace tovanel
