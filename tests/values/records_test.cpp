/*
 * Checks that a translation record, with its lines, languages, participants and groups, survives
 * being written and read, and that one bad part refuses the whole record. A shared sample with
 * both filled and empty optional parts feeds the round-trip and left-out-key tests, while the
 * refusal tests use literal JSON. Equality is what the round trip relies on, so its sensitivity to
 * order is tested too.
 */
#include "translation/translation_record.h"

#include "values_fixtures.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

using testing::decoded;
using testing::refusal;

// ---- Translation record -------------------------------------------------------------------------

TranslationRecord sampleRecord()
{
    // UTC and whole seconds, because the written date holds nothing finer and the round trip has
    // to compare equal.
    const QDateTime t(QDate(2024, 5, 1), QTime(10, 0, 0), Qt::UTC);
    TranslationRecord r;
    // The second line has an empty name and no group, and Bob below has no dates, so the tests on
    // left-out keys index entry 1 of each list.
    r.lines = { Line { QUuid::fromString(u"11111111-2222-3333-4444-555555555555"), "Ann", "German", "Hallo",
                    "Hello", QString("friends"), t },
        Line { QUuid::fromString(u"11111111-2222-3333-4444-555555555556"), "", "English", "Hi", "Hi",
            std::nullopt, t.addSecs(5) } };
    r.languages = { "German" };
    r.participants = { Participant { "Ann", t, t.addSecs(5), { "German", "English" } },
        Participant { "Bob", {}, {}, {} } };
    r.groups = { GroupRecord { "friends", { "German" }, 3 } };
    return r;
}

TEST(TranslationRecordJson, AnEmptyObjectIsTheEmptyRecord)
{
    // Every list may be missing on reading, but the writer still puts all four, even when empty.
    EXPECT_EQ(decoded<TranslationRecord>("{}"), TranslationRecord {});
    EXPECT_EQ(
        encodeJson(TranslationRecord {}), R"({"groups":[],"languages":[],"lines":[],"participants":[]})");
}

TEST(TranslationRecordJson, WriteThenReadGivesTheSameRecord)
{
    const TranslationRecord r = sampleRecord();
    EXPECT_EQ(testing::roundTrip(r), r);
    // Absent parts must leave no key at all; a null anywhere in the tree fails this.
    EXPECT_FALSE(testing::holdsNull(toJson(r)));
}

TEST(TranslationRecordJson, AbsentGroupAndDatesAreLeftOut)
{
    const TranslationRecord r = sampleRecord();
    const QJsonObject line = toJson(r.lines[1]).toObject();
    EXPECT_FALSE(line.contains("group"));
    EXPECT_EQ(line.value("time").toString(), "2024-05-01T10:00:05Z");
    EXPECT_EQ(line.value("id").toString(), "11111111-2222-3333-4444-555555555556");
    const QJsonObject bob = toJson(r.participants[1]).toObject();
    EXPECT_FALSE(bob.contains("first"));
    EXPECT_FALSE(bob.contains("last"));
    // Missing dates are accepted, unlike a missing languages list, which is among the refusals
    // below.
    EXPECT_FALSE(decoded<Participant>(R"({"name":"Bob","languages":[]})").first);
}

class UnreadableRecord : public ::testing::TestWithParam<const char*> { };

TEST_P(UnreadableRecord, FailsAsAWhole)
{
    EXPECT_FALSE(refusal<TranslationRecord>(GetParam()).isEmpty());
}

// In order: a line without its time, an id that is no UUID, a participant without languages, a
// group without count, a fractional count, a text in place of a list, and a number inside a list
// of texts. A list may be absent, but what is present must be complete.
INSTANTIATE_TEST_SUITE_P(Faults, UnreadableRecord,
    ::testing::Values(
        R"({"lines":[{"id":"11111111-2222-3333-4444-555555555555","name":"a","language":"x","original":"o","translation":"t"}]})",
        R"({"lines":[{"id":"nope","name":"a","language":"x","original":"o","translation":"t","time":"2024-05-01T10:00:00Z"}]})",
        R"({"participants":[{"name":"a"}]})", R"({"groups":[{"name":"g","languages":[]}]})",
        R"({"groups":[{"name":"g","languages":[],"count":1.5}]})", R"({"languages":"German"})",
        R"({"languages":[1]})"));

TEST(TranslationRecordEquality, OrderOfLanguagesMatters)
{
    TranslationRecord a;
    // The same two languages in another order make a different record, so code that reorders the
    // list changes the record.
    a.languages = { "German", "French" };
    TranslationRecord b;
    b.languages = { "French", "German" };
    EXPECT_NE(a, b);
}

} // namespace
} // namespace tovanel
