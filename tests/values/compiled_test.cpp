/*
 * Checks how flag specs, flag reads and requirements are read from JSON and written back. Accepted
 * text goes through decoded and the resulting fields are compared; text that must be refused goes
 * through refusal, where a non-empty result is the reason. Encoding and round trips then hold
 * writer and reader to each other, so a key that one drops and the other needs shows up as a
 * difference. The last test leaves JSON aside and covers equality between requirements.
 */
#include "flags/flag_json.h"

#include "values_fixtures.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

using testing::decoded;
using testing::refusal;

// ---- Flags --------------------------------------------------------------------------------------

TEST(FlagSpecJson, KindIsInferredWhenMissing)
{
    // With no kind key, the presence of details decides: a details list gives object, and its
    // absence, as in the next case, gives yesNo.
    const FlagSpec object = decoded<FlagSpec>(R"({"name":"size","details":[{"name":"w","number":true}]})");
    EXPECT_EQ(object.kind, FlagKind::object);
    EXPECT_TRUE(object.gives.isEmpty());
    ASSERT_TRUE(object.details);
    EXPECT_EQ(object.details->at(0), (FlagSpec::Detail { "w", true }));

    const FlagSpec plain = decoded<FlagSpec>(R"({"name":"open"})");
    EXPECT_EQ(plain.kind, FlagKind::yesNo);
    EXPECT_FALSE(plain.details);

    // A stated kind is taken as it stands, and a null details does not refuse the document.
    EXPECT_EQ(decoded<FlagSpec>(R"({"name":"n","kind":"list","details":null})").kind, FlagKind::list);
    // The three refusals are an unknown kind word, a missing name, and a detail without its number
    // key.
    EXPECT_FALSE(refusal<FlagSpec>(R"({"name":"n","kind":"colour"})").isEmpty());
    EXPECT_FALSE(refusal<FlagSpec>(R"({"kind":"text"})").isEmpty());
    EXPECT_FALSE(refusal<FlagSpec>(R"({"name":"n","details":[{"name":"w"}]})").isEmpty());
}

TEST(FlagSpecJson, RoundTripLeavesOutAbsentDetails)
{
    const FlagSpec spec { "count", FlagKind::number, std::nullopt, "how many" };
    EXPECT_EQ(encodeJson(spec), R"({"gives":"how many","kind":"number","name":"count"})");
    EXPECT_EQ(testing::roundTrip(spec), spec);
    // An empty list is not the same as no list. The writer has to emit it, or the reader would
    // give back nullopt and the comparison would fail.
    const FlagSpec withEmptyDetails { "o", FlagKind::object, QList<FlagSpec::Detail> {}, "" };
    EXPECT_EQ(testing::roundTrip(withEmptyDetails), withEmptyDetails);
}

TEST(FlagReadJson, AnywhereFollowsTheProjectKeyWhenMissing)
{
    // Only the presence of the project key matters here, not its value. Without the key anywhere
    // becomes true; with a null project, as in the next case, it becomes false, although project
    // is empty both times.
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
    // The first two reads differ only in anywhere. Since an absent project is left out of the
    // text, the first would come back with anywhere true unless the writer always put that key.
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
    // In the flat form behavior and flag stand beside test instead of inside a read object.
    // Anywhere is inferred as for a plain read, so it is true without a project key.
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

    // The inferred anywhere is written out explicitly, while detail and value leave no key behind
    // when unset.
    const Requirement bare
        = decoded<Requirement>(R"({"read":{"behavior":"b","flag":"f"},"test":"notThere"})");
    EXPECT_EQ(encodeJson(bare), R"({"read":{"anywhere":true,"behavior":"b","flag":"f"},"test":"notThere"})");

    // Refused are a missing test, an unknown test word, and a flat form that lacks behavior.
    EXPECT_FALSE(refusal<Requirement>(R"({"read":{"behavior":"b","flag":"f"}})").isEmpty());
    EXPECT_FALSE(refusal<Requirement>(R"({"read":{"behavior":"b","flag":"f"},"test":"isnot"})").isEmpty());
    EXPECT_FALSE(refusal<Requirement>(R"({"flag":"f","test":"yes"})").isEmpty());
}

TEST(RequirementEquality, ReadsCompareByKey)
{
    // The spellings differ in case and in hyphen against space, yet the requirements must be
    // equal. Anywhere still tells them apart.
    Requirement a { FlagRead { std::nullopt, "Door-Cam", "Open", false }, Requirement::Test::yes,
        std::nullopt, std::nullopt };
    Requirement b = a;
    b.read.behavior = "door cam";
    b.read.flag = "open";
    EXPECT_EQ(a, b);
    b.read.anywhere = true;
    EXPECT_NE(a, b);
    // Starting again from a leaves value as the only difference: a value of 0 is not the same as
    // no value.
    b = a;
    b.value = 0;
    EXPECT_NE(a, b);
}

} // namespace
} // namespace tovanel
