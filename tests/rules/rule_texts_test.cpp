/*
 * Checks the wording of steps, timers, rules and compiled instructions. Small builder functions
 * make the rules, and tables pair them with the exact texts expected: description() for people, in
 * the interface language, and sentence() for models, in English. The compiled-instruction tests
 * store rule sentences among descriptive lines and expect forReading() and forTimed() to take
 * those sentences out again and add the rules as numbered lines. That works by matching text, so
 * the last tests switch the shared L10n language between storing and reading to show that the
 * match still holds.
 */
#include "rules/compiled.h"

#include "../text/lang_folder.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// The expected texts contain characters outside ASCII, such as · and —, so the literals have to be
// decoded as UTF-8.
QString q(const char* text)
{
    return QString::fromUtf8(text);
}

// ---- Steps and timers -----------------------------------------------------------------------------------

struct StepTextCase {
    Step step;
    const char* shown;
};

class StepDescription : public ::testing::TestWithParam<StepTextCase> { };

TEST_P(StepDescription, PutsEachStepIntoWords)
{
    EXPECT_EQ(GetParam().step.description(), q(GetParam().shown));
}

// A click without a target says "it". Quotes inside typed text stay as they are, without escaping.
// The first flag of scroll() picks up or down, the second "the area" instead of "it". Whole
// seconds show no decimals: 2 gives "2 s", 0.5 gives "0.5 s".
INSTANTIATE_TEST_SUITE_P(Steps, StepDescription,
    ::testing::Values(StepTextCase { Step::click(Step::Click::left, q("Send")), "click Send" },
        StepTextCase { Step::click(Step::Click::left), "click it" },
        StepTextCase { Step::click(Step::Click::right), "right-click it" },
        StepTextCase { Step::click(Step::Click::right, q("the file")), "right-click the file" },
        StepTextCase { Step::click(Step::Click::double_), "double-click it" },
        StepTextCase { Step::click(Step::Click::double_, q("Inbox")), "double-click Inbox" },
        StepTextCase { Step::press(q("Cmd + C")), "press Cmd + C" },
        StepTextCase { Step::type(q("He said \"hi\"")), "type \"He said \"hi\"\"" },
        StepTextCase { Step::scroll(true, false), "scroll up over it" },
        StepTextCase { Step::scroll(false, false), "scroll down over it" },
        StepTextCase { Step::scroll(true, true), "scroll up over the area" },
        StepTextCase { Step::scroll(false, true), "scroll down over the area" },
        StepTextCase { Step::wait(0.5), "wait 0.5 s" }, StepTextCase { Step::wait(2), "wait 2 s" }));

struct TimerTextCase {
    // The shortest and the longest wait, in seconds; two equal bounds read as one fixed interval.
    Every every;
    const char* shown;
    const char* description;
};

class EveryTexts : public ::testing::TestWithParam<TimerTextCase> { };

TEST_P(EveryTexts, ShownInSecondsAndDescribedInTheLargestWholeUnit)
{
    EXPECT_EQ(GetParam().every.shown(), q(GetParam().shown));
    EXPECT_EQ(GetParam().every.description(), q(GetParam().description));
}

// The cases fit one rule: each bound has its own largest whole unit, and the text uses that unit
// only where both agree, otherwise seconds. 120 and 300 are both minutes, giving "2 to 5 minutes".
// 60 is a minute but 3600 an hour, so that pair stays "60 to 3600 seconds". 5400 is no whole
// number of hours, hence "90 minutes". A single interval of one unit drops its number: "every
// minute".
INSTANTIATE_TEST_SUITE_P(Timers, EveryTexts,
    ::testing::Values(TimerTextCase { { 5, 5 }, "every 5 s", "every 5 seconds" },
        TimerTextCase { { 5, 10 }, "every 5 to 10 s", "every 5 to 10 seconds" },
        TimerTextCase { { 1, 1 }, "every 1 s", "every second" },
        TimerTextCase { { 1.5, 1.5 }, "every 1.5 s", "every 1.5 seconds" },
        TimerTextCase { { 60, 60 }, "every 60 s", "every minute" },
        TimerTextCase { { 120, 300 }, "every 120 to 300 s", "every 2 to 5 minutes" },
        TimerTextCase { { 3600, 3600 }, "every 3600 s", "every hour" },
        TimerTextCase { { 7200, 7200 }, "every 7200 s", "every 2 hours" },
        TimerTextCase { { 5400, 5400 }, "every 5400 s", "every 90 minutes" },
        TimerTextCase { { 3600, 7200 }, "every 3600 to 7200 s", "every 1 to 2 hours" },
        TimerTextCase { { 30, 120 }, "every 30 to 120 s", "every 30 to 120 seconds" },
        TimerTextCase { { 90, 120 }, "every 90 to 120 s", "every 90 to 120 seconds" },
        TimerTextCase { { 60, 3600 }, "every 60 to 3600 s", "every 60 to 3600 seconds" },
        TimerTextCase { { 90.5, 90.5 }, "every 90.5 s", "every 90.5 seconds" }));

// ---- Rules ----------------------------------------------------------------------------------------------

Requirement requirement(Requirement::Test test, std::optional<QString> detail = std::nullopt,
    std::optional<double> value = std::nullopt)
{
    // Every requirement reads the same flag, shown as "door cam · size", so the expected texts
    // differ only by the test, the detail and the value.
    return Requirement { FlagRead { std::nullopt, q("door cam"), q("size"), true }, test, detail, value };
}

struct RuleTextCase {
    // Becomes the end of the test's name through the lambda at the instantiation, so it must be
    // unique and hold only letters, digits and underscores, as gtest demands.
    const char* name;
    Rule rule;
    const char* description;
    const char* sentence;
};

class RuleTexts : public ::testing::TestWithParam<RuleTextCase> { };

TEST_P(RuleTexts, ShowsRulesToPeopleAndSaysThemToModels)
{
    EXPECT_EQ(GetParam().rule.description(), q(GetParam().description));
    EXPECT_EQ(GetParam().rule.sentence(), q(GetParam().sentence));
}

// Sets just the situation and the steps. The other fields keep their defaults, so each builder
// below shows what is special about its rule.
Rule rule(const char* when, QList<Step> steps)
{
    Rule made;
    made.when = q(when);
    made.steps = std::move(steps);
    return made;
}

// Has no timer, so forReading() lists it. The closing words differ by reader: "your keyboard" in
// the description, "my keyboard" in the sentence.
Rule seenDialog()
{
    Rule r = rule("the Save dialog shows", { Step::click(Step::Click::left, q("OK")), Step::wait(2) });
    r.requires_ = { requirement(Requirement::Test::yes) };
    r.waitsForHands = true;
    return r;
}

// A timer with an empty situation: both texts open with the interval and leave out the "if" part.
Rule everyMinute()
{
    Rule r = rule("", { Step::press(q("cmd+r")) });
    r.every = Every { 60, 60 };
    r.waitsForHands = true;
    return r;
}

// With a timer in front, the situation follows as "if a chat is open" instead of opening the
// sentence with "When".
Rule timedWithSituation()
{
    Rule r = rule("a chat is open", { Step::type(q("hi")), Step::wait(1), Step::scroll(false, true) });
    r.every = Every { 5, 10 };
    return r;
}

Rule bothConditions()
{
    Rule r = rule("a red button appears", { Step::click(Step::Click::left) });
    r.onlyIf = q("the door is open");
    // The second requirement is given no value, and the description prints it as "below 0". With
    // three requirements, " and " stands between each pair, without commas.
    r.requires_ = { requirement(Requirement::Test::above, q("w"), 10.5),
        requirement(Requirement::Test::below), requirement(Requirement::Test::notThere) };
    return r;
}

Rule waitingOnAFlag()
{
    // An empty list of steps still gets words: "nothing" in the description, "do nothing" in the
    // sentence. The note about the waiting flag appears in the description alone.
    Rule r = rule("the light turns green", {});
    r.waitsForHands = true;
    r.fromFlag = true;
    return r;
}

Rule emptyCondition()
{
    Rule r = rule("x", { Step::wait(0.25) });
    // A condition that is set but empty is not the same as none: both texts keep "only if " with
    // nothing after it, whereas everyMinute(), which sets no condition, has no such part.
    r.onlyIf = QString();
    return r;
}

Rule thereOrNot()
{
    Rule r = rule("y", { Step::press(q("a")) });
    // "there" is worded differently for the two readers: "is there" in the description, "has a
    // value" in the sentence.
    r.requires_ = { requirement(Requirement::Test::there), requirement(Requirement::Test::no) };
    return r;
}

// Descriptions join the steps with " · " and set the condition, the hands and the flag note apart
// with " — "; sentences use ", then " and commas. Neighbouring literals form one text, so where
// they are split means nothing, but the spaces at their ends count.
INSTANTIATE_TEST_SUITE_P(Rules, RuleTexts,
    ::testing::Values(RuleTextCase { "seen_with_requirement_and_hands", seenDialog(),
                          "the Save dialog shows: click OK · wait 2 s — only if door cam · size is yes — "
                          "once your keyboard "
                          "and mouse are still",
                          "When the Save dialog shows, click OK, then wait 2 seconds, only if door cam · "
                          "size is yes, once my "
                          "keyboard and mouse are still." },
        RuleTextCase { "timer_without_situation", everyMinute(),
            "every 60 s: press cmd+r — once your keyboard and mouse are still",
            "Every minute, press cmd+r, once my keyboard and mouse are still." },
        RuleTextCase { "timer_with_situation", timedWithSituation(),
            "every 5 to 10 s, if a chat is open: type \"hi\" · wait 1 s · scroll down over the area",
            "Every 5 to 10 seconds, if a chat is open, type \"hi\", then wait 1 second, then scroll down "
            "over the "
            "area." },
        // People see the requirements as made; the model reads the condition in its own words.
        RuleTextCase { "condition_text_and_requirements", bothConditions(),
            "a red button appears: click it — only if door cam · size w above 10.5 and door cam · size below "
            "0 "
            "and door cam · size is not there",
            "When a red button appears, click it, only if the door is open." },
        RuleTextCase { "no_steps_hands_and_flag", waitingOnAFlag(),
            "the light turns green: nothing — once your keyboard and mouse are still — waiting: a flag "
            "changing "
            "does not start a rule yet",
            "When the light turns green, do nothing, once my keyboard and mouse are still." },
        RuleTextCase { "empty_condition_text", emptyCondition(), "x: wait 0.25 s — only if ",
            "When x, wait 0.25 seconds, only if ." },
        RuleTextCase { "requirement_sentences", thereOrNot(),
            "y: press a — only if door cam · size is there and door cam · size is no",
            "When y, press a, only if door cam · size has a value and door cam · size is no." }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RuleTexts, RequirementSentencesCarryTheirDetailAndValue)
{
    Rule r = rule("z", { Step::wait(1) });
    // Without onlyIf, the sentence spells out the requirements themselves. The empty braces mean
    // no detail, so "size" is followed directly by "is below 3".
    r.requires_ = { requirement(Requirement::Test::above, q("w"), 10.5),
        requirement(Requirement::Test::below, {}, 3) };
    EXPECT_EQ(r.sentence(),
        q("When z, wait 1 second, only if door cam · size w is above 10.5 and door cam · size is below 3."));
}

// ---- Compiled instructions ------------------------------------------------------------------------------

Compiled compiled(QList<Rule> rules, const QStringList& before, const QStringList& after = {})
{
    Compiled c;
    c.rules = std::move(rules);
    // Lays out the stored text as descriptive lines, then one sentence per rule in order, then
    // further lines. The loop reads c.rules because the parameter has already been moved from.
    QStringList lines = before;
    for (const Rule& r : c.rules)
        lines.append(r.sentence());
    lines.append(after);
    c.sentences = lines.join(u'\n');
    return c;
}

TEST(CompiledTexts, ReadingNumbersTheUntimedRulesByTheirPlace)
{
    const Compiled c = compiled({ seenDialog(), everyMinute(), bothConditions() },
        { q("Finds red buttons and dialogs."), q("") }, { q("Records: size, the size of the door.") });
    // The timed rule is left out yet keeps its place in the count, so the numbers run 1, 3. Its
    // sentence also goes from the description. The empty line passed in stays, which gives the two
    // line breaks before "Records".
    EXPECT_EQ(c.forReading(),
        q("Finds red buttons and dialogs.\n\nRecords: size, the size of the door.\nRule 1: ")
            + seenDialog().sentence() + q("\nRule 3: ") + bothConditions().sentence());
    // The argument is an index from 0, so 1 picks everyMinute(). As the one rule in the text, it
    // is numbered 1 whatever its place.
    EXPECT_EQ(c.forTimed(1),
        q("Finds red buttons and dialogs.\n\nRecords: size, the size of the door.\nRule 1: ")
            + everyMinute().sentence());
}

TEST(CompiledTexts, OnlyTheRulesCurrentSentencesAreDropped)
{
    Compiled c = compiled({ seenDialog(), timedWithSituation() }, {});
    // When no descriptive line is left, the text starts with the rule itself, without a blank line
    // before it.
    EXPECT_EQ(c.forReading(), q("Rule 1: ") + seenDialog().sentence());
    EXPECT_EQ(c.forTimed(1), q("Rule 1: ") + timedWithSituation().sentence());

    // A sentence from before the rule changed is no rule of the form any more: it stays as a
    // description, and the rule appears in its current words.
    c.rules[0].steps.append(Step::press(q("return")));
    // The second rule did not change, so its stored sentence still matches and is dropped.
    EXPECT_EQ(c.forReading(), seenDialog().sentence() + q("\nRule 1: ") + c.rules[0].sentence());
}

TEST(CompiledTexts, LineBreaksOfEveryKindSeparateTheSentences)
{
    Compiled c = compiled({ seenDialog() }, {});
    // Replaces the text from compiled(), which joins with "\n" alone. A "\r" left on the line
    // would keep the sentence from matching, and the rule would appear twice. The leading spaces
    // and the final break also disappear from the result.
    c.sentences = q("  A description.\r\n") + seenDialog().sentence() + q("\r\n");
    EXPECT_EQ(c.forReading(), q("A description.\nRule 1: ") + seenDialog().sentence());
}

// An interface in German, with tables for the step and timer words.
class OtherLanguage : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_.write(QStringLiteral("strings.json"), R"({"strings": [{"text": "wait {count} seconds",
            "plural": {"one": "wait {count} second", "other": "wait {count} seconds"}}]})");
        folder_.write(QStringLiteral("languages.json"), R"({"languages": [
            {"name": "English", "code": "en", "own": "English", "plural": "one", "source": true},
            {"name": "German", "code": "de", "own": "Deutsch", "plural": "one"}]})");
        // "scroll down over the area" has no entry here on purpose of the test below, which
        // expects it in English amid German text.
        folder_.write(QStringLiteral("de.json"), R"({"strings": {
            "click {object}": {"text": "{object} klicken"},
            "wait {seconds} s": {"text": "{seconds} s warten"},
            "wait {seconds} seconds": {"text": "{seconds} Sekunden warten"},
            "wait {count} seconds": {"forms": {"one": "{count} Sekunde warten", "other": "{count} Sekunden warten"}},
            "type \"{text}\"": {"text": "„{text}“ tippen"},
            "every {min} to {max} s": {"text": "alle {min} bis {max} s"},
            "{every}, if {when}": {"text": "{every}, wenn {when}"},
            "only if {conditions}": {"text": "nur wenn {conditions}"},
            " and ": {"text": " und "},
            "{flag} is yes": {"text": "{flag} ist ja"},
            "once your keyboard and mouse are still": {"text": "sobald Tastatur und Maus ruhen"}}})");
        folder_.activate();
        // The language is chosen by its "name" in languages.json, not by its code or its own name,
        // and after all three tables are written.
        L10n::use(QStringLiteral("German"));
    }

    testing::LangFolder folder_;
};

TEST_F(OtherLanguage, PeopleReadTheirLanguageAndModelsEnglish)
{
    Rule two = seenDialog();
    // The same requirement twice is not merged; the pair brings in the translated " und ".
    two.requires_.append(requirement(Requirement::Test::yes));
    EXPECT_EQ(two.description(),
        q("the Save dialog shows: OK klicken · 2 s warten — nur wenn door cam · size ist ja und door cam · "
          "size "
          "ist ja — sobald Tastatur und Maus ruhen"));
    // The step without a translation falls back to English, and the situation "a chat is open"
    // stays as the rule's writer put it.
    EXPECT_EQ(timedWithSituation().description(),
        q("alle 5 bis 10 s, wenn a chat is open: „hi“ tippen · 1 s warten · scroll down over the area"));
    // The German table does have entries for "wait {count} seconds" and "wait {seconds} seconds",
    // so the English here does not come from a missing translation.
    EXPECT_EQ(two.sentence(),
        q("When the Save dialog shows, click OK, then wait 2 seconds, only if door cam · size is yes and "
          "door "
          "cam · size is yes, once my keyboard and mouse are still."));
    EXPECT_EQ(timedWithSituation().sentence(),
        q("Every 5 to 10 seconds, if a chat is open, type \"hi\", then wait 1 second, then scroll down over "
          "the "
          "area."));
}

TEST_F(OtherLanguage, InstructionsKeepTheStoredEnglishSentencesOnce)
{
    // The sentences as the compiler stored them, made while the interface was English.
    L10n::use(QStringLiteral("English"));
    const Compiled c = compiled({ seenDialog(), timedWithSituation() }, { q("Watches the Save dialog.") });
    // Both sentences are taken while English is still chosen, so the expected texts do not depend
    // on what sentence() does under German.
    const QString first = seenDialog().sentence();
    const QString second = timedWithSituation().sentence();
    L10n::use(QStringLiteral("German"));

    // If sentence() followed the interface language, the stored English lines would no longer
    // match, and each rule would stand there twice, once in each language.
    EXPECT_EQ(c.forReading(), q("Watches the Save dialog.\nRule 1: ") + first);
    EXPECT_EQ(c.forTimed(1), q("Watches the Save dialog.\nRule 1: ") + second);
    // Made inside a text in the interface language, they are still English.
    EXPECT_FALSE(L10n::english());
    // Building the instructions must leave the chosen language in place: a lookup right afterwards
    // still gives German.
    EXPECT_EQ(L10n::text(QStringLiteral("click {object}"), { { QStringLiteral("object"), q("OK") } }),
        q("OK klicken"));
}

} // namespace
} // namespace tovanel
