#include "flags/flag_json.h"
#include "rules/compiled.h"

#include "values_fixtures.h"

#include <gtest/gtest.h>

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

TEST_P(StepJson, ReadsAndWritesTheCaseObject)
{
    EXPECT_EQ(decoded<Step>(GetParam().json), GetParam().step);
    EXPECT_EQ(encodeJson(GetParam().step), QByteArray(GetParam().json));
}

INSTANTIATE_TEST_SUITE_P(Cases, StepJson,
    ::testing::Values(StepCase { R"({"click":{"_0":"left"}})", Step::click(Step::Click::left) },
        StepCase {
            R"({"click":{"_0":"double","target":"OK"}})", Step::click(Step::Click::double_, QString("OK")) },
        StepCase { R"({"press":{"_0":"cmd+s"}})", Step::press("cmd+s") },
        StepCase { R"({"type":{"_0":"hello"}})", Step::type("hello") },
        StepCase { R"({"scroll":{"overArea":true,"up":false}})", Step::scroll(false, true) },
        StepCase { R"({"wait":{"_0":2}})", Step::wait(2) },
        StepCase { R"({"wait":{"_0":0.5}})", Step::wait(0.5) }));

TEST(StepJson, KeysThatAreNoCaseAreIgnored)
{
    EXPECT_EQ(decoded<Step>(R"({"wait":{"_0":1},"note":"x"})"), Step::wait(1));
}

TEST(StepJson, RefusesWhatIsNoStep)
{
    EXPECT_EQ(refusal<Step>(R"({"press":{"_0":"a"},"type":{"_0":"b"}})"),
        "Invalid number of keys found, expected one.");
    EXPECT_EQ(refusal<Step>(R"({"note":"x"})"), "Invalid number of keys found, expected one.");
    EXPECT_FALSE(refusal<Step>(R"({"click":{"_0":"middle"}})").isEmpty());
    EXPECT_FALSE(refusal<Step>(R"({"scroll":{"up":true}})").isEmpty());
    EXPECT_FALSE(refusal<Step>(R"({"wait":{"_0":"2"}})").isEmpty());
    EXPECT_FALSE(refusal<Step>(R"({"wait":2})").isEmpty());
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

INSTANTIATE_TEST_SUITE_P(Values, StepNumber,
    ::testing::Values(NumberCase { 3.0, "3" }, NumberCase { 0.5, "0.5" }, NumberCase { -1.0, "-1" },
        NumberCase { 0.25, "0.25" }, NumberCase { 1e30, "1e+30" },
        NumberCase { -9223372036854775808.0, "-9223372036854775808" },
        NumberCase { 9223372036854775808.0, "9.22337e+18" },
        NumberCase { std::numeric_limits<double>::infinity(), "inf" },
        NumberCase { std::numeric_limits<double>::quiet_NaN(), "nan" }));

// ---- Flags --------------------------------------------------------------------------------------

TEST(FlagSpecJson, KindIsInferredWhenMissing)
{
    const FlagSpec object = decoded<FlagSpec>(R"({"name":"size","details":[{"name":"w","number":true}]})");
    EXPECT_EQ(object.kind, FlagKind::object);
    EXPECT_TRUE(object.gives.isEmpty());
    ASSERT_TRUE(object.details);
    EXPECT_EQ(object.details->at(0), (FlagSpec::Detail { "w", true }));

    const FlagSpec plain = decoded<FlagSpec>(R"({"name":"open"})");
    EXPECT_EQ(plain.kind, FlagKind::yesNo);
    EXPECT_FALSE(plain.details);

    EXPECT_EQ(decoded<FlagSpec>(R"({"name":"n","kind":"list","details":null})").kind, FlagKind::list);
    EXPECT_FALSE(refusal<FlagSpec>(R"({"name":"n","kind":"colour"})").isEmpty());
    EXPECT_FALSE(refusal<FlagSpec>(R"({"kind":"text"})").isEmpty());
    EXPECT_FALSE(refusal<FlagSpec>(R"({"name":"n","details":[{"name":"w"}]})").isEmpty());
}

TEST(FlagSpecJson, RoundTripLeavesOutAbsentDetails)
{
    const FlagSpec spec { "count", FlagKind::number, std::nullopt, "how many" };
    EXPECT_EQ(encodeJson(spec), R"({"gives":"how many","kind":"number","name":"count"})");
    EXPECT_EQ(testing::roundTrip(spec), spec);
    const FlagSpec withEmptyDetails { "o", FlagKind::object, QList<FlagSpec::Detail> {}, "" };
    EXPECT_EQ(testing::roundTrip(withEmptyDetails), withEmptyDetails);
}

TEST(FlagReadJson, AnywhereFollowsTheProjectKeyWhenMissing)
{
    const FlagRead flat = decoded<FlagRead>(R"({"behavior":"door cam","flag":"open"})");
    EXPECT_TRUE(flat.anywhere);
    EXPECT_FALSE(flat.project);

    const FlagRead nullProject = decoded<FlagRead>(R"({"project":null,"behavior":"door cam","flag":"open"})");
    EXPECT_FALSE(nullProject.anywhere);
    EXPECT_FALSE(nullProject.project);

    const FlagRead named
        = decoded<FlagRead>(R"({"project":"lobby","behavior":"b","flag":"f","anywhere":false})");
    EXPECT_EQ(named.project, QString("lobby"));

    EXPECT_FALSE(refusal<FlagRead>(R"({"behavior":"b"})").isEmpty());
}

TEST(FlagReadJson, WrittenWithoutNullAndReadBackTheSame)
{
    for (const FlagRead& read : { FlagRead { std::nullopt, "b", "f", false },
             FlagRead { std::nullopt, "b", "f", true }, FlagRead { QString("p"), "b", "f", false } }) {
        const QJsonObject object = toJson(read).toObject();
        EXPECT_FALSE(testing::holdsNull(object));
        EXPECT_TRUE(object.contains("anywhere"));
        const FlagRead back = testing::roundTrip(read);
        EXPECT_EQ(back.project, read.project);
        EXPECT_EQ(back.anywhere, read.anywhere);
        EXPECT_EQ(back.key(), read.key());
    }
}

TEST(RequirementJson, TheFlatFormIsReadAndWrittenBackNested)
{
    const Requirement r = decoded<Requirement>(R"({"behavior":"Door Cam","flag":"open","test":"yes"})");
    EXPECT_EQ(r.read.behavior, "Door Cam");
    EXPECT_TRUE(r.read.anywhere);
    EXPECT_FALSE(r.read.project);
    EXPECT_EQ(r.test, Requirement::Test::yes);
    const QJsonObject written = toJson(r).toObject();
    EXPECT_TRUE(written.contains("read"));
    EXPECT_FALSE(written.contains("behavior"));
    EXPECT_EQ(testing::roundTrip(r), r);
}

TEST(RequirementJson, DetailAndValueAreOptional)
{
    const Requirement r = decoded<Requirement>(
        R"({"read":{"behavior":"b","flag":"size","anywhere":false},"test":"above","detail":"w","value":10.5})");
    EXPECT_EQ(r.test, Requirement::Test::above);
    EXPECT_EQ(r.detail, QString("w"));
    EXPECT_EQ(r.value, 10.5);
    EXPECT_EQ(testing::roundTrip(r), r);

    const Requirement bare
        = decoded<Requirement>(R"({"read":{"behavior":"b","flag":"f"},"test":"notThere"})");
    EXPECT_EQ(encodeJson(bare), R"({"read":{"anywhere":true,"behavior":"b","flag":"f"},"test":"notThere"})");

    EXPECT_FALSE(refusal<Requirement>(R"({"read":{"behavior":"b","flag":"f"}})").isEmpty());
    EXPECT_FALSE(refusal<Requirement>(R"({"read":{"behavior":"b","flag":"f"},"test":"isnot"})").isEmpty());
    EXPECT_FALSE(refusal<Requirement>(R"({"flag":"f","test":"yes"})").isEmpty());
}

TEST(RequirementEquality, ReadsCompareByKey)
{
    Requirement a { FlagRead { std::nullopt, "Door-Cam", "Open", false }, Requirement::Test::yes,
        std::nullopt, std::nullopt };
    Requirement b = a;
    b.read.behavior = "door cam";
    b.read.flag = "open";
    EXPECT_EQ(a, b);
    b.read.anywhere = true;
    EXPECT_NE(a, b);
    b = a;
    b.value = 0;
    EXPECT_NE(a, b);
}

// ---- Compiled forms -----------------------------------------------------------------------------

constexpr const char* oldForm = R"({
  "source": "When the dialog shows, click OK.",
  "sentences": "Rule 1: when the dialog shows, click OK.",
  "rules": [{"when": "the dialog shows", "steps": [{"click": {"_0": "left", "target": "OK"}}]}]
})";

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

    const QJsonObject written = toJson(c).toObject();
    EXPECT_FALSE(written.contains("notUsedEnglish"));
    EXPECT_FALSE(written.contains("parts"));
    EXPECT_EQ(written.size(), 10);
    const QJsonObject writtenRule = written.value("rules").toArray().at(0).toObject();
    EXPECT_FALSE(writtenRule.contains("onlyIf"));
    EXPECT_FALSE(writtenRule.contains("every"));
}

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
    EXPECT_EQ(toJson(c).toObject().size(), 12);
    EXPECT_FALSE(testing::holdsNull(toJson(c)));
}

TEST(CompiledJson, TimersAreReadAsTheyStand)
{
    const Rule r = decoded<Rule>(R"({"when":"","steps":[],"every":{"min":90,"max":30}})");
    EXPECT_EQ(r.every, (Every { 90, 30 }));
    EXPECT_FALSE(refusal<Rule>(R"({"when":"","steps":[],"every":{"min":1}})").isEmpty());
    EXPECT_FALSE(refusal<Rule>(R"({"steps":[]})").isEmpty());
    EXPECT_FALSE(refusal<Rule>(R"({"when":""})").isEmpty());
}

TEST(CompiledEquality, EveryFieldCounts)
{
    const Compiled c = fullForm();
    Compiled d = c;
    d.linked = "other";
    EXPECT_NE(c, d);
    d = c;
    d.reads[0].behavior = "Door-Cam";
    EXPECT_EQ(c, d) << "reads compare by key";
    d = c;
    d.rules[1].every->max = 91;
    EXPECT_NE(c, d);
    d = c;
    d.notUsedEnglish.reset();
    EXPECT_NE(c, d);
}

} // namespace
} // namespace tovanel
