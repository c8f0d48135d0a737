/*
 * Checks the participants column at two levels. The first tests call the column's static functions
 * on records built by hand, which settles matching, sorting and the texts for an empty listing
 * without a window. The ColumnTest ones put a column on screen over a behavior in the model, drive
 * it with mouse and keys, and read the outcome back from the model and from the rows shown. Input
 * and model changes are followed by settle() before the column is read, since it catches up
 * through the event loop. Questions the column asks land in the fixture's asked list and are
 * answered by its answer flag.
 */
#include "ui/translation/participants_column.h"

#include "views_fixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace tovanel::testing {
namespace {

// Each participant gets the same first time, so an order seen in a test can come from the names or
// the record but not from the time.
Participant participant(const QString& name, QStringList languages = {})
{
    Participant made;
    made.name = name;
    made.languages = std::move(languages);
    made.first = QDateTime(QDate(2026, 3, 2), QTime(9, 30));
    return made;
}

GroupRecord group(const QString& name, int count)
{
    GroupRecord made;
    made.name = name;
    made.count = count;
    return made;
}

// The id is new on each call, so two lines by one writer with the same text stay two different
// lines.
Line line(const QString& name, const std::optional<QString>& inGroup)
{
    Line made;
    made.id = QUuid::createUuid();
    made.name = name;
    made.original = QStringLiteral("hello");
    made.translation = QStringLiteral("hello");
    made.group = inGroup;
    made.time = QDateTime(QDate(2026, 3, 2), QTime(9, 30));
    return made;
}

struct MatchCase {
    const char* search;
    const char* name;
    bool matches;
};

class ParticipantSearch : public ::testing::TestWithParam<MatchCase> { };

// Matching looks for the trimmed search anywhere in the name: "  nn\t" becomes "nn" and is found
// inside "Anna". Inner spaces are kept, so "a n" does not match.
TEST_P(ParticipantSearch, MatchesNamesOnlyIgnoringCaseAndOuterSpaces)
{
    const MatchCase& c = GetParam();
    EXPECT_EQ(ParticipantsColumn::matches(QString::fromUtf8(c.search), QString::fromUtf8(c.name)), c.matches);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParticipantSearch,
    ::testing::Values(MatchCase { "", "Anna", true }, MatchCase { " \t ", "Anna", true },
        MatchCase { "an", "Anna", true }, MatchCase { "an", "Ivan", true },
        MatchCase { "ANNA", "anna", true }, MatchCase { "  nn\t", "Anna", true },
        MatchCase { "bob", "Anna", false }, MatchCase { "a n", "Anna", false }));

TEST(ParticipantLists, SortParticipantsByNameIgnoringCaseKeepingEqualNamesInOrder)
{
    TranslationRecord record;
    record.participants = { participant(QStringLiteral("bob")),
        participant(QStringLiteral("anna"), { "German" }), participant(QStringLiteral("Chris")),
        participant(QStringLiteral("Anna"), { "French" }), participant(QStringLiteral("Alice")) };
    const auto listing = ParticipantsColumn::participants(record, QString());
    QStringList names;
    // The languages are glued to the name to tell apart rows that sort as equal: "annaGerman" must
    // come before "AnnaFrench", as in the record. An unstable sort could swap them.
    for (const Participant& p : listing.rows)
        names.append(p.name + p.languages.join(QString()));
    // Alice before anna/Anna; the two Annas stay as the record has them.
    EXPECT_EQ(names, QStringList({ "Alice", "annaGerman", "AnnaFrench", "bob", "Chris" }));
    EXPECT_FALSE(listing.empty);
}

TEST(ParticipantLists, GroupsKeepTheRecordsOrder)
{
    TranslationRecord record;
    record.groups = { group(QStringLiteral("Zeta"), 3), group(QStringLiteral("alpha"), 1) };
    // The letter "a" is in both names, so the search drops neither and the check is about order
    // alone. Sorted by name, alpha would come first.
    const auto listing = ParticipantsColumn::groups(record, QStringLiteral("a"));
    ASSERT_EQ(listing.rows.size(), 2);
    EXPECT_EQ(listing.rows[0].name, QStringLiteral("Zeta"));
    EXPECT_EQ(listing.rows[1].name, QStringLiteral("alpha"));
}

// An empty record gives the "yet" text even when there is a search. The "matches" text needs a
// record with entries that the search has filtered away.
TEST(ParticipantLists, EmptyTextsTellNobodyYetFromNobodyMatches)
{
    TranslationRecord none;
    EXPECT_EQ(
        ParticipantsColumn::participants(none, QStringLiteral("x")).empty, QStringLiteral("Nobody yet."));
    EXPECT_EQ(ParticipantsColumn::groups(none, QStringLiteral("x")).empty, QStringLiteral("No groups yet."));
    TranslationRecord some;
    some.participants = { participant(QStringLiteral("Anna")) };
    some.groups = { group(QStringLiteral("Team"), 2) };
    EXPECT_EQ(ParticipantsColumn::participants(some, QStringLiteral("zz")).empty,
        QStringLiteral("Nobody matches."));
    EXPECT_EQ(
        ParticipantsColumn::groups(some, QStringLiteral("zz")).empty, QStringLiteral("No group matches."));
    // A search of spaces counts as no search, so Anna is listed and there is no empty text.
    EXPECT_FALSE(ParticipantsColumn::participants(some, QStringLiteral("  ")).empty);
}

// A translation behavior whose record has writers, groups and lines, and its column on screen.
class ColumnTest : public ViewsTest {
protected:
    // The record is filled before the column is made, so its first rows already come from the full
    // record. A test that needs another record changes the model and settles again.
    ColumnTest()
    {
        const QUuid project = addProject(QStringLiteral("Chats"));
        id = addBehavior(project, QStringLiteral("Team chat"), BehaviorKind::translation, false);
        model().updateBehavior(id, [](Behavior& b) {
            b.record.languages = { QStringLiteral("German") };
            b.record.participants = { participant(QStringLiteral("bob"), { "German", "French" }),
                participant(QStringLiteral("Alice")), participant(QStringLiteral("Chris")) };
            // The two group names differ in case alone, which shows that a group is told apart by
            // its exact name, although searches ignore case.
            b.record.groups = { group(QStringLiteral("Team"), 2), group(QStringLiteral("team"), 1) };
            b.record.lines = { line(QStringLiteral("bob"), QStringLiteral("Team")),
                line(QStringLiteral("Alice"), QStringLiteral("team")),
                line(QStringLiteral("Chris"), std::nullopt),
                line(QStringLiteral("bob"), QStringLiteral("Team")) };
        });
        column = std::make_unique<ParticipantsColumn>(controller.get(), id);
        column->resize(240, 600);
        column->show();
        settle();
    }

    // Returns a copy, so a record taken before an action can be compared with the one after it.
    TranslationRecord record() { return model().behavior(id)->record; }

    // Presses a row's cross as the user would.
    void pressRemove(int row)
    {
        // The row number counts the rows as shown, not as stored. Participants are sorted, so row
        // 1 is bob although the record has him first.
        const QRect cross = column->removeRect(row);
        ASSERT_FALSE(cross.isEmpty());
        QTest::mouseClick(column->list()->viewport(), Qt::LeftButton, {}, cross.center());
        settle();
    }

    QUuid id;
    std::unique_ptr<ParticipantsColumn> column;
};

TEST_F(ColumnTest, ShowsSortedParticipantsAndFiltersBothTabsWithOneSearch)
{
    EXPECT_EQ(column->rowNames(), QStringList({ "Alice", "bob", "Chris" }));
    // Of Alice, bob and Chris only bob contains a "b". Neither Team nor team does, so the same
    // search leaves the groups tab empty further down.
    QTest::keyClicks(column->searchField(), QStringLiteral("B"));
    settle();
    EXPECT_EQ(model().participantSearch(), QStringLiteral("B"));
    EXPECT_EQ(column->rowNames(), QStringList({ "bob" }));

    // The tab is a setting; the search stays when the tab changes.
    QTest::mouseClick(column->tab(ParticipantsTab::groups), Qt::LeftButton);
    settle();
    EXPECT_EQ(model().settings().participantsTab, ParticipantsTab::groups);
    EXPECT_EQ(column->rowNames(), QStringList());
    EXPECT_EQ(column->emptyText(), QStringLiteral("No group matches."));

    QTest::mouseClick(column->clearButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(model().participantSearch(), QString());
    EXPECT_EQ(column->searchField()->text(), QString());
    EXPECT_EQ(column->rowNames(), QStringList({ "Team", "team" }));
    EXPECT_FALSE(column->emptyText());
}

TEST_F(ColumnTest, AnswerNoToRemovingAParticipantKeepsEverything)
{
    // The answer flag is not touched here, which counts as No. Comparing whole records then
    // catches a change to any part of them.
    const TranslationRecord before = record();
    pressRemove(1);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].message, QStringLiteral("Remove bob from the participants?"));
    EXPECT_EQ(asked[0].informative,
        QStringLiteral("Their lines stay in the log; they are added again when they next write."));
    EXPECT_EQ(asked[0].harmless, QStringLiteral("No"));
    EXPECT_EQ(asked[0].change, QStringLiteral("Yes"));
    EXPECT_EQ(record(), before);
}

TEST_F(ColumnTest, AnswerYesRemovesOnlyTheParticipant)
{
    answer = true;
    const TranslationRecord before = record();
    // Two of the lines are by bob. They must outlive him, hence the comparison of lines with those
    // from before.
    pressRemove(1);
    const TranslationRecord after = record();
    EXPECT_EQ(column->rowNames(), QStringList({ "Alice", "Chris" }));
    EXPECT_EQ(after.lines, before.lines);
    EXPECT_EQ(after.groups, before.groups);
    EXPECT_EQ(after.languages, before.languages);
}

// Of the four lines, the two in Team go with it. Alice's line in team and Chris's line without a
// group remain, in their old order.
TEST_F(ColumnTest, DeletingAGroupTakesItsLinesOnlyAndAsksFirst)
{
    QTest::mouseClick(column->tab(ParticipantsTab::groups), Qt::LeftButton);
    settle();
    pressRemove(0);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].message, QStringLiteral("Delete the group Team and its messages?"));
    // The first press is answered No, so both groups are still there and the second press meets
    // the same row 0.
    EXPECT_EQ(record().groups.size(), 2);

    answer = true;
    pressRemove(0);
    const TranslationRecord after = record();
    ASSERT_EQ(after.groups.size(), 1);
    EXPECT_EQ(after.groups[0].name, QStringLiteral("team"));
    ASSERT_EQ(after.lines.size(), 2);
    EXPECT_EQ(after.lines[0].group, QStringLiteral("team"));
    EXPECT_EQ(after.lines[1].group, std::nullopt);
    EXPECT_EQ(after.participants.size(), 3);
}

TEST_F(ColumnTest, EmptyRecordSaysNobodyYetWhateverTheSearch)
{
    model().updateBehavior(id, [](Behavior& b) { b.record = {}; });
    // With entries in the record this search would give "Nobody matches."; the emptied record
    // takes precedence over it.
    model().setParticipantSearch(QStringLiteral("zz"));
    settle();
    EXPECT_EQ(column->emptyText(), QStringLiteral("Nobody yet."));
}

TEST_F(ColumnTest, OpeningTheColumnStoresTheSettingAndRefitsTheMainWindow)
{
    int fits = 0;
    // Counting the calls shows that opening and closing each ask for one new fit, so the total
    // goes from 1 to 2.
    controller->fitMainWindow = [&fits] { ++fits; };
    controller->setParticipantsOpen(true);
    EXPECT_TRUE(model().settings().participantsOpen);
    EXPECT_EQ(fits, 1);
    controller->setParticipantsOpen(false);
    EXPECT_FALSE(model().settings().participantsOpen);
    EXPECT_EQ(fits, 2);
}

} // namespace
} // namespace tovanel::testing
