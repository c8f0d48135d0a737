/*
 * Pins how steps, rules and compiled forms are read from stored JSON and written back, and how a
 * rule or form answers questions about itself: the delay it draws, the flags it needs, whether it
 * needs an object. Tables of cases feed the parameterized fixtures, while plain tests cover
 * refusals, defaults and equality. A good input is read through decoded and compared with a value
 * built in code; a bad one goes through refusal, which has to yield a non-empty message. The round
 * trip and the equality test share the form built by fullForm, so a change there reaches both.
 */
#include "rules/compiled.h"

#include "flags/flag_json.h"

#include "../values/values_fixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace tovanel {
namespace {

using testing::decoded;
using testing::refusal;

// ---- Steps --------------------------------------------------------------------------------------

struct StepCase {
    const char* json;
    Step step;
};

class StepJson : public ::testing::TestWithParam<StepCase> { };

// The written text is compared byte for byte, so a case must spell its JSON as the writer does:
// compact, with keys in sorted order. That is why scroll lists overArea before up although
// Step::scroll takes up first.
TEST_P(StepJson, ReadsAndWritesTheCaseObject)
{
    EXPECT_EQ(decoded<Step>(GetParam().json), GetParam().step);
    EXPECT_EQ(encodeJson(GetParam().step), QByteArray(GetParam().json));
}

// Click appears without and with a target because the key has to be left out when there is none.
// Wait appears as 2 and as 0.5 because a whole number is stored without a decimal point.
INSTANTIATE_TEST_SUITE_P(Cases, StepJson,
    ::testing::Values(StepCase { R"({"click":{"_0":"left"}})", Step::click(Step::Click::left) },
        StepCase {
            R"({"click":{"_0":"double","target":"OK"}})", Step::click(Step::Click::double_, QString("OK")) },
        StepCase { R"({"press":{"_0":"cmd+s"}})", Step::press("cmd+s") },
        StepCase { R"({"type":{"_0":"hello"}})", Step::type("hello") },
        StepCase { R"({"scroll":{"overArea":true,"up":false}})", Step::scroll(false, true) },
        StepCase { R"({"wait":{"_0":2}})", Step::wait(2) },
        StepCase { R"({"wait":{"_0":0.5}})", Step::wait(0.5) }));

// The one-key rule counts known kinds alone: wait beside note is still one step, while press
// beside type is two and is refused.
TEST(StepJson, KeysThatAreNoCaseAreIgnored)
{
    EXPECT_EQ(decoded<Step>(R"({"wait":{"_0":1},"note":"x"})"), Step::wait(1));
}

// A step that can't be read is refused with a message; it is not replaced by some default step.
TEST(StepJson, RefusesWhatIsNoStep)
{
    EXPECT_EQ(refusal<Step>(R"({"press":{"_0":"a"},"type":{"_0":"b"}})"),
        "Invalid number of keys found, expected one.");
    // A kind this version does not know is refused as a step: a newer version may have made it.
    EXPECT_FALSE(refusal<Step>(R"({"note":"x"})").isEmpty());
    EXPECT_FALSE(refusal<Step>(R"({"click":{"_0":"middle"}})").isEmpty());
    // Both scroll fields are required, so a missing overArea is not taken as false.
    EXPECT_FALSE(refusal<Step>(R"({"scroll":{"up":true}})").isEmpty());
    // A number in quotes is not converted.
    EXPECT_FALSE(refusal<Step>(R"({"wait":{"_0":"2"}})").isEmpty());
    // The value has to sit in an object under _0, even when a kind has a single value.
    EXPECT_FALSE(refusal<Step>(R"({"wait":2})").isEmpty());
    EXPECT_FALSE(refusal<Step>(R"({"click":null})").isEmpty());
    EXPECT_FALSE(refusal<Step>(R"({"type":{}})").isEmpty());
    EXPECT_FALSE(refusal<Step>(R"([{"type":{"_0":"a"}}])").isEmpty());
}

struct NumberCase {
    double value;
    const char* text;
};

class StepNumber : public ::testing::TestWithParam<NumberCase> { };

TEST_P(StepNumber, WholeNumbersWithoutPointOthersAsG)
{
    EXPECT_EQ(Step::number(GetParam().value), QString::fromLatin1(GetParam().text));
}

// Whole numbers that fit a signed 64-bit integer keep their digits in full. -9223372036854775808
// is the lowest that fits; 9223372036854775808 is one past the highest and falls back to six
// significant digits, 9.22337e+18. 1e30 is whole too, but far outside. Converting an outside
// value, infinity or NaN to an integer is undefined in C++, so the range has to be tested before
// the conversion.
INSTANTIATE_TEST_SUITE_P(Values, StepNumber,
    ::testing::Values(NumberCase { 3.0, "3" }, NumberCase { 0.5, "0.5" }, NumberCase { -1.0, "-1" },
        NumberCase { 0.25, "0.25" }, NumberCase { 1e30, "1e+30" },
        NumberCase { -9223372036854775808.0, "-9223372036854775808" },
        NumberCase { 9223372036854775808.0, "9.22337e+18" },
        NumberCase { std::numeric_limits<double>::infinity(), "inf" },
        NumberCase { std::numeric_limits<double>::quiet_NaN(), "nan" }));

// ---- Compiled forms -----------------------------------------------------------------------------

constexpr const char* oldForm = R"({
  "source": "When the dialog shows, click OK.",
  "sentences": "Rule 1: when the dialog shows, click OK.",
  "rules": [{"when": "the dialog shows", "steps": [{"click": {"_0": "left", "target": "OK"}}]}]
})";

// Source, sentences and rules are enough to read a form. Fields added to the stored format need a
// default like these, or forms already saved would stop loading.
TEST(CompiledJson, AnOlderFormTakesTheDefaults)
{
    const Compiled c = decoded<Compiled>(oldForm);
    EXPECT_TRUE(c.notUsed.isEmpty());
    EXPECT_FALSE(c.notUsedEnglish);
    EXPECT_TRUE(c.unplaced.isEmpty());
    EXPECT_TRUE(c.publishes.isEmpty());
    EXPECT_TRUE(c.reads.isEmpty());
    EXPECT_FALSE(c.braces);
    EXPECT_FALSE(c.parts);
    EXPECT_TRUE(c.linked.isEmpty());
    EXPECT_TRUE(c.lost.isEmpty());
    ASSERT_EQ(c.rules.size(), 1);
    const Rule& rule = c.rules[0];
    EXPECT_FALSE(rule.onlyIf);
    EXPECT_FALSE(rule.waitsForHands);
    EXPECT_TRUE(rule.requires_.isEmpty());
    EXPECT_FALSE(rule.fromFlag);
    EXPECT_FALSE(rule.every);

    // Writing treats the two sorts of absence differently: empty lists, empty text and false are
    // written out, unset optionals are left out. Of twelve possible keys ten remain here, without
    // notUsedEnglish and parts.
    const QJsonObject written = toJson(c).toObject();
    EXPECT_FALSE(written.contains("notUsedEnglish"));
    EXPECT_FALSE(written.contains("parts"));
    EXPECT_EQ(written.size(), 10);
    const QJsonObject writtenRule = written.value("rules").toArray().at(0).toObject();
    EXPECT_FALSE(writtenRule.contains("onlyIf"));
    EXPECT_FALSE(writtenRule.contains("every"));
}

// Sets both optional fields of the form, and splits a rule's optionals over two rules: the first
// has onlyIf and no timer, the second a timer and no onlyIf. The equality test relies on reads[0]
// and on the timer of rules[1] being there.
Compiled fullForm()
{
    Rule seen;
    seen.when = "a dialog shows";
    seen.onlyIf = "the door is open";
    seen.steps = { Step::click(Step::Click::right), Step::press("return"), Step::wait(1.5) };
    seen.waitsForHands = true;
    seen.requires_ = { Requirement { FlagRead { std::nullopt, "door cam", "open", false },
        Requirement::Test::yes, std::nullopt, std::nullopt } };
    Rule timed;
    timed.steps = { Step::scroll(true, true), Step::type("hi") };
    timed.every = Every { 30, 90 };

    Compiled c;
    c.source = "instructions";
    c.sentences = "sentences";
    c.rules = { seen, timed };
    c.notUsed = { "Sing." };
    c.notUsedEnglish = QStringList { "Sing." };
    c.unplaced = { "?" };
    c.publishes = { FlagSpec { "count", FlagKind::number, std::nullopt, "how many" } };
    c.reads = { FlagRead { QString("lobby"), "door cam", "open", false } };
    c.braces = true;
    c.parts = R"({"rules":[]})";
    c.linked = "lobby|door cam|open";
    c.lost = { "{{gone}}" };
    return c;
}

TEST(CompiledJson, WriteThenReadGivesTheSameForm)
{
    const Compiled c = fullForm();
    EXPECT_EQ(testing::roundTrip(c), c);
    // The ten keys that are written in any case, plus notUsedEnglish and parts, which are set
    // here.
    EXPECT_EQ(toJson(c).toObject().size(), 12);
    // The form still holds unset optionals further down, such as the first rule's timer, and these
    // must vanish from the JSON instead of turning into null.
    EXPECT_FALSE(testing::holdsNull(toJson(c)));
}

struct StoredTimerCase {
    const char* json;
    Every every;
};

class StoredTimer : public ::testing::TestWithParam<StoredTimerCase> { };

// The timer text is wrapped in a minimal rule, since the limits are applied while a rule is read.
// Empty when and steps are accepted there; it is their absence that is refused.
TEST_P(StoredTimer, IsKeptWithinItsBoundsInOrder)
{
    const Rule r = decoded<Rule>(QByteArray(R"({"when":"","steps":[],"every":)") + GetParam().json + "}");
    EXPECT_EQ(r.every, GetParam().every);
}

// Each end is kept between 1 and 86400 and the smaller comes first. So 90 and 30 become 30 and 90,
// -5 and 0.5 both become 1, and 1e12 becomes 86400 while its partner 10 stays.
INSTANTIATE_TEST_SUITE_P(Timers, StoredTimer,
    ::testing::Values(StoredTimerCase { R"({"min":30,"max":90})", Every { 30, 90 } },
        StoredTimerCase { R"({"min":90,"max":30})", Every { 30, 90 } },
        StoredTimerCase { R"({"min":0,"max":0})", Every { 1, 1 } },
        StoredTimerCase { R"({"min":-5,"max":0.5})", Every { 1, 1 } },
        StoredTimerCase { R"({"min":10,"max":1e12})", Every { 10, 86400 } }));

TEST(CompiledJson, ARuleNeedsItsSituationAndStepsAndATimerBothEnds)
{
    // A timer with one end is refused, not completed from the end it has. Out-of-range numbers are
    // corrected, but a missing or quoted one is an error.
    EXPECT_FALSE(refusal<Rule>(R"({"when":"","steps":[],"every":{"min":1}})").isEmpty());
    EXPECT_FALSE(refusal<Rule>(R"({"when":"","steps":[],"every":{"min":"1","max":2}})").isEmpty());
    EXPECT_FALSE(refusal<Rule>(R"({"steps":[]})").isEmpty());
    EXPECT_FALSE(refusal<Rule>(R"({"when":""})").isEmpty());
    // The three required keys of a form are left out in turn: rules, sentences, source.
    EXPECT_FALSE(refusal<Compiled>(R"({"source":"","sentences":""})").isEmpty());
    EXPECT_FALSE(refusal<Compiled>(R"({"source":"","rules":[]})").isEmpty());
    EXPECT_FALSE(refusal<Compiled>(R"({"sentences":"","rules":[]})").isEmpty());
}

TEST(CompiledJson, OneUnreadableStepMakesTheWholeFormUnreadable)
{
    // The message leads with the path to the failure, counted from zero: steps[1] is the empty
    // object after a readable wait. Dropping just that step would leave a rule that does something
    // other than what was stored.
    EXPECT_EQ(refusal<Compiled>(
                  R"({"source":"","sentences":"","rules":[{"when":"w","steps":[{"wait":{"_0":1}},{}]}]})"),
        "rules[0].steps[1]: Invalid number of keys found, expected one.");
    EXPECT_FALSE(refusal<Compiled>(
        R"({"source":"","sentences":"","rules":[{"when":"w","steps":[{"click":{"_0":"middle"}}]}]})")
                     .isEmpty());
}

TEST(CompiledEquality, EveryFieldCounts)
{
    const Compiled c = fullForm();
    Compiled d = c;
    d.linked = "other";
    EXPECT_NE(c, d);
    // Starting again from c before each change makes sure that one field alone decides the next
    // comparison.
    d = c;
    // The key ignores case and treats the hyphen like the space, so Door-Cam and door cam name the
    // same flag and the forms stay equal.
    d.reads[0].behavior = "Door-Cam";
    EXPECT_EQ(c, d) << "reads compare by key";
    d = c;
    d.rules[1].every->max = 91;
    EXPECT_NE(c, d);
    d = c;
    d.notUsedEnglish.reset();
    EXPECT_NE(c, d);
}

// The form's own reads come first, then the rules' requirements in order, with repeated keys
// dropped. Here reads give count and door, the first rule adds anywhere and repeats door, and the
// second rule's spelling has door's key again, which leaves count, door, anywhere.
TEST(CompiledNeeds, EveryReadOnceAsFirstWritten)
{
    const FlagRead door { std::nullopt, "door cam", "open", false };
    const FlagRead doorSpelledApart { std::nullopt, "Door-Cam", "OPEN", false };
    // Differs from door in the last field alone, yet stays a separate entry, so that field is part
    // of the key.
    const FlagRead anywhere { std::nullopt, "door cam", "open", true };
    const FlagRead count { QString("lobby"), "counter", "count", false };
    Compiled c;
    Rule first;
    first.requires_ = { Requirement { anywhere, Requirement::Test::yes, std::nullopt, std::nullopt },
        Requirement { door, Requirement::Test::no, std::nullopt, std::nullopt } };
    Rule second;
    second.requires_
        = { Requirement { doorSpelledApart, Requirement::Test::there, std::nullopt, std::nullopt } };
    c.rules = { first, second };
    c.reads = { count, door };

    const QList<FlagRead> needed = c.needs();
    ASSERT_EQ(needed.size(), 3);
    EXPECT_EQ(needed[0].key(), count.key());
    EXPECT_EQ(needed[1].key(), door.key());
    // Keys can't tell the two spellings apart, so the text itself is checked: the first one met is
    // kept.
    EXPECT_EQ(needed[1].behavior, "door cam");
    EXPECT_EQ(needed[2].key(), anywhere.key());
    EXPECT_TRUE(Compiled {}.needs().isEmpty());
}

// ---- Rules and timers -----------------------------------------------------------------------------------

TEST(EveryPick, DrawsWithinItsRangeAndExactlyItsOnlyValue)
{
    EXPECT_EQ((Every { 5, 5 }).pick(), 5.0);
    std::set<double> seen;
    for (int i = 0; i < 1000; ++i) {
        const double delay = (Every { 1, 3 }).pick();
        EXPECT_GE(delay, 1.0);
        EXPECT_LE(delay, 3.0);
        seen.insert(delay);
    }
    // Drawing whole numbers would give at most three different values, 1, 2 and 3. Over 900 in
    // 1000 draws shows that fractions are drawn as well.
    EXPECT_GT(seen.size(), 900u);
}

struct NeedsObjectCase {
    // Becomes part of the test's name, so it must be unique in the table and hold letters, digits
    // and underscores alone, as GoogleTest requires.
    const char* name;
    QList<Step> steps;
    bool needs;
};

class NeedsObjectTest : public ::testing::TestWithParam<NeedsObjectCase> { };

TEST_P(NeedsObjectTest, OnlyAClickOrScrollOnTheObjectSeenNeedsOne)
{
    Rule rule;
    // The timer is the same in each case, so the steps alone decide the answer.
    rule.every = Every { 60, 60 };
    rule.steps = GetParam().steps;
    EXPECT_EQ(rule.needsObject(), GetParam().needs);
}

// A click without a target and a scroll not over the area act on the object seen. One such step is
// enough wherever it stands: click_it has a press before its click.
INSTANTIATE_TEST_SUITE_P(Steps, NeedsObjectTest,
    ::testing::Values(NeedsObjectCase { "no_steps", {}, false },
        NeedsObjectCase {
            "presses_and_waits", { Step::press(QStringLiteral("cmd+r")), Step::wait(2) }, false },
        NeedsObjectCase { "typing", { Step::type(QStringLiteral("hello")) }, false },
        NeedsObjectCase {
            "click_it", { Step::press(QStringLiteral("a")), Step::click(Step::Click::left) }, true },
        NeedsObjectCase { "double_click_it", { Step::click(Step::Click::double_) }, true },
        NeedsObjectCase {
            "click_a_target", { Step::click(Step::Click::right, QStringLiteral("OK")) }, false },
        NeedsObjectCase { "scroll_over_it", { Step::scroll(false, false) }, true },
        NeedsObjectCase { "scroll_over_the_area", { Step::scroll(true, true) }, false }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tovanel
