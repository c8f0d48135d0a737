/*
 * Checks the re-sorting of a chat's lines into groups in four stages: the prompt, reading the
 * model's answer, applying it to a record, and the round trip through AppModel. An answer maps
 * positions in the listed lines to an optional group; byLine() ties those positions to line ids,
 * so applyRegroup() still finds the right line after the record has shifted. Applying also
 * rebuilds the record's groups, with their languages and counts. Regroup::request() captures the
 * ids at the moment of asking and Regroup::answered() needs them later, so the two must share one
 * request object.
 */
#include "translation/regroup.h"

#include "fake_clock.h"
#include "golden.h"
#include "model/app_model.h"
#include "store/store.h"
#include "store/symmetric_key.h"
#include "translation/lines.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tovanel {
namespace {

const QString english = QStringLiteral("English");

// Each line gets a fresh id, because answers are bound to lines by id; two lines with equal text
// stay distinct. The time is fixed, so the golden prompt cannot vary with the clock.
Line line(const char* name, const char* language, const char* original, std::optional<QString> group = {})
{
    Line out;
    out.id = QUuid::createUuid();
    out.name = QString::fromUtf8(name);
    out.language = QString::fromUtf8(language);
    out.original = QString::fromUtf8(original);
    out.translation = out.original;
    out.group = std::move(group);
    out.time = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    return out;
}

QList<QUuid> idsOf(const TranslationRecord& record)
{
    QList<QUuid> ids;
    for (const Line& each : record.lines)
        ids.append(each.id);
    return ids;
}

// Applies an answer the way a re-sort does: its numbers bound to the lines as they were listed.
void regroupInto(const RegroupAnswer& answer, TranslationRecord& record, const QList<QUuid>& listed)
{
    applyRegroup(Regroup::byLine(answer, listed), record, english);
}

void regroupInto(const RegroupAnswer& answer, TranslationRecord& record)
{
    regroupInto(answer, record, idsOf(record));
}

// Stands for an answer that names a line but no group, which takes the line out of its group; a
// line absent from the answer keeps its group.
const std::optional<QString> none;

std::optional<QString> group(const char* name)
{
    return QString::fromUtf8(name);
}

// ---- The prompt --------------------------------------------------------------------------------

TEST(RegroupPrompt, IsWordForWordTheGoldenText)
{
    const QList<Line> lines {
        line("", "Spanish", "Hola a todos"),
        line("Anna", "English", "Meeting at 10?", QStringLiteral("Work")),
        // Text from the record is data: a placeholder in it reaches the model unchanged.
        line("{name}", "German", "50% off %1 {count}", QStringLiteral("%2")),
    };
    testing::expectGolden(QStringLiteral("regroup"),
        testing::transcript(Regroup::turns(QStringLiteral("Tabs are groups: Family, Work.\n"), lines)));
}

struct LimitCase {
    Thinking thinking;
    double seconds;
};

class RegroupTimeLimit : public ::testing::TestWithParam<LimitCase> { };

TEST_P(RegroupTimeLimit, GrowsWithThinking)
{
    EXPECT_EQ(Regroup::timeLimitSeconds(GetParam().thinking), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(Levels, RegroupTimeLimit,
    ::testing::Values(LimitCase { Thinking::none, 120 }, LimitCase { Thinking::low, 120 },
        LimitCase { Thinking::medium, 180 }, LimitCase { Thinking::high, 300 },
        LimitCase { Thinking::max, 600 }, LimitCase { Thinking::off, 120 }, LimitCase { Thinking::on, 300 }));

// ---- Reading the answer ------------------------------------------------------------------------

struct ParseCase {
    // Becomes the suffix of the test's name, so it must be unique in the list and hold nothing but
    // letters, digits and underscores.
    const char* name;
    const char* answer;
    // nullopt means the answer could not be read at all; an empty map means it was read and names
    // no usable line. The difference matters, since an empty answer still rebuilds the groups and
    // an unreadable one leaves the record alone.
    std::optional<RegroupAnswer> expected;
};

class ParseRegroup : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ParseRegroup, ReadsPositionsAndGroups)
{
    EXPECT_EQ(parseRegroup(QString::fromUtf8(GetParam().answer), 3), GetParam().expected);
}

// Three lines are listed, so positions 0 to 2 are valid. An entry whose position cannot be used is
// skipped, while a usable position with a missing, blank or non-text group means no group.
// Positions may be whole numbers, 1.0 included, or strings such as "1" and "+2"; "1.0" and " 1"
// are refused. 1e300 does not fit an int, so the range has to be checked before converting. One
// element that is not an object, as in notObjects, voids the whole answer even though its first
// entry is good.
INSTANTIATE_TEST_SUITE_P(Answers, ParseRegroup,
    ::testing::Values(ParseCase { "one", R"([{"i": 2, "rule": "tabs", "group": "Family"}])",
                          RegroupAnswer { { 2, group("Family") } } },
        ParseCase { "prose", "Sure:\n```json\n[{\"i\": 0, \"group\": \"Work\"}]\n```",
            RegroupAnswer { { 0, group("Work") } } },
        ParseCase { "positionAsText", R"([{"i": "1", "group": "A"}, {"i": "+2", "group": "B"}])",
            RegroupAnswer { { 1, group("A") }, { 2, group("B") } } },
        ParseCase { "wholeNumber", R"([{"i": 1.0, "group": "A"}])", RegroupAnswer { { 1, group("A") } } },
        ParseCase { "outOfRange",
            R"([{"i": -1, "group": "A"}, {"i": 3, "group": "B"}, {"i": 1e300, "group": "C"}])",
            RegroupAnswer {} },
        ParseCase { "unreadablePositions",
            R"([{"i": 1.5, "group": "A"}, {"i": "1.0", "group": "B"}, {"i": true, "group": "C"}, {"i": " 1", "group": "D"}, {"group": "E"}, {"i": null}])",
            RegroupAnswer {} },
        ParseCase { "laterWins", R"([{"i": 0, "group": "A"}, {"i": 0, "group": "B"}])",
            RegroupAnswer { { 0, group("B") } } },
        ParseCase { "noGroup", R"([{"i": 0, "group": ""}, {"i": 1, "group": "   "}, {"i": 2}])",
            RegroupAnswer { { 0, none }, { 1, none }, { 2, none } } },
        ParseCase { "groupNotText", R"([{"i": 0, "group": 5}, {"i": 1, "group": " Family\t"}])",
            RegroupAnswer { { 0, none }, { 1, group("Family") } } },
        ParseCase { "empty", "[]", RegroupAnswer {} },
        ParseCase { "plainText", "The instructions name no groups.", std::nullopt },
        ParseCase { "notObjects", R"([{"i": 0, "group": "A"}, 1])", std::nullopt },
        ParseCase { "notJson", "[i: 0]", std::nullopt },
        ParseCase { "backwards", "] nothing [", std::nullopt }),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// ---- Applying the answer -----------------------------------------------------------------------

TEST(ApplyRegroup, MovesOnlyTheNamedLineAndAddsANewGroupAtTheEnd)
{
    TranslationRecord record;
    record.lines = { line("Anna", "Spanish", "a", QStringLiteral("Work")), line("Bob", "English", "b"),
        line("Cleo", "French", "c", QStringLiteral("Work")) };
    record.groups
        = { { QStringLiteral("Work"), { QStringLiteral("Spanish"), QStringLiteral("French") }, 2 } };
    const TranslationRecord before = record;

    // Cleo's line leaves Work, so the count goes from 2 to 1 and French, which came from that
    // line, leaves Work's languages. Family is new and goes behind the existing group, with French
    // as its language.
    regroupInto({ { 2, group("Family") } }, record);

    EXPECT_EQ(record.lines.at(0), before.lines.at(0));
    EXPECT_EQ(record.lines.at(1), before.lines.at(1));
    EXPECT_EQ(record.lines.at(2).group, QStringLiteral("Family"));
    EXPECT_EQ(record.groups,
        (QList<GroupRecord> { { QStringLiteral("Work"), { QStringLiteral("Spanish") }, 1 },
            { QStringLiteral("Family"), { QStringLiteral("French") }, 1 } }));
    EXPECT_EQ(record.participants, before.participants);
    EXPECT_EQ(record.languages, before.languages);
}

TEST(ApplyRegroup, CountsNeverFallBelowTheLinesAndKeepWhatTrimmingForgot)
{
    TranslationRecord record;
    for (int i = 0; i < 40; ++i)
        record.lines.append(line("", "English", QByteArray::number(i).constData(), QStringLiteral("Work")));
    // Ten more than the 40 lines present: the count also covers lines already trimmed. Moving five
    // lines away gives 50 - 5 = 45, which is the 35 that remain plus those ten.
    record.groups = { { QStringLiteral("Work"), {}, 50 } };

    RegroupAnswer answer;
    for (int i = 0; i < 5; ++i)
        answer.insert(i, group("Home"));
    regroupInto(answer, record);

    EXPECT_EQ(record.groups,
        (QList<GroupRecord> { { QStringLiteral("Work"), {}, 45 }, { QStringLiteral("Home"), {}, 5 } }));
}

TEST(ApplyRegroup, AGroupWithoutLinesDisappearsAndABlankGroupTakesTheLineOut)
{
    TranslationRecord record;
    record.lines = { line("", "English", "a", QStringLiteral("Old")),
        line("", "English", "b", QStringLiteral("Work")) };
    // Old counts 7 but has one line left. Once that line leaves, the remaining count of 6 cannot
    // keep the group alive: a group exists as long as a line carries its name.
    record.groups = { { QStringLiteral("Old"), {}, 7 }, { QStringLiteral("Work"), {}, 1 } };

    regroupInto({ { 0, none } }, record);

    EXPECT_EQ(record.lines.at(0).group, std::nullopt);
    EXPECT_EQ(record.groups, (QList<GroupRecord> { { QStringLiteral("Work"), {}, 1 } }));
}

TEST(ApplyRegroup, AnEmptyAnswerStillRebuildsTheGroups)
{
    TranslationRecord record;
    record.lines = { line("", "spanish", "a", QStringLiteral("Work")),
        line("", "Spanish", "b", QStringLiteral("Work")), line("", "english", "c", QStringLiteral("Work")) };
    // Gone has no lines and is dropped whatever its count. Work is counted as 1 with three lines
    // present, so the count is raised to 3.
    record.groups = { { QStringLiteral("Gone"), {}, 3 }, { QStringLiteral("Work"), {}, 1 } };

    regroupInto({}, record);

    // Languages are told apart as names, and the main language is left out however it is spelt.
    EXPECT_EQ(
        record.groups, (QList<GroupRecord> { { QStringLiteral("Work"), { QStringLiteral("spanish") }, 3 } }));
}

TEST(ApplyRegroup, RepeatedGroupNamesOfAStoredRecordBecomeOneGroup)
{
    TranslationRecord record;
    record.lines = { line("", "English", "a", QStringLiteral("Work")),
        line("", "English", "b", QStringLiteral("Home")) };
    // The two Work entries merge at the place of the first, with their counts added: 3 + 4 = 7,
    // more than the one line present.
    record.groups = { { QStringLiteral("Work"), {}, 3 }, { QStringLiteral("Home"), {}, 1 },
        { QStringLiteral("Work"), {}, 4 } };

    regroupInto({}, record);

    EXPECT_EQ(record.groups,
        (QList<GroupRecord> { { QStringLiteral("Work"), {}, 7 }, { QStringLiteral("Home"), {}, 1 } }));
}

TEST(ApplyRegroup, LinesThatArrivedMeanwhileStayAsTheyWere)
{
    // Forty lines without a group are listed; before the answer comes, a reading adds one more and
    // trimming drops the oldest, so every listed line moves one position up.
    TranslationRecord record;
    for (int i = 0; i < 40; ++i)
        record.lines.append(
            line("", "English", QByteArray("listed ").append(QByteArray::number(i)).constData()));
    const QList<QUuid> listed = idsOf(record);
    const QList<Line> added = Lines::merge(
        { ReadLine { QStringLiteral("Dan"), english, QStringLiteral("a brand new message"), {}, {}, {} } },
        record, english, QDateTime(QDate(2024, 5, 1), QTime(10, 5), Qt::UTC));
    ASSERT_EQ(added.size(), 1);
    ASSERT_EQ(record.lines.size(), 40);
    ASSERT_EQ(record.lines.last().id, added.first().id);

    // Position 0 belongs to the line that was trimmed. Reading the positions against the current
    // record instead would put Family on the line listed as 1, and Work on the new message at 39.
    regroupInto({ { 0, group("Family") }, { 1, group("Work") }, { 39, group("Work") } }, record, listed);

    // The dropped line's answer is passed over; the others land on the lines they were meant for.
    EXPECT_EQ(record.lines.at(0).id, listed.at(1));
    EXPECT_EQ(record.lines.at(0).group, QStringLiteral("Work"));
    EXPECT_EQ(record.lines.at(38).id, listed.at(39));
    EXPECT_EQ(record.lines.at(38).group, QStringLiteral("Work"));
    EXPECT_EQ(record.lines.at(39), added.first());
    EXPECT_EQ(record.groups, (QList<GroupRecord> { { QStringLiteral("Work"), {}, 2 } }));
}

// ---- The request and its answer in the model -----------------------------------------------------

class RegroupModel : public ::testing::Test {
protected:
    RegroupModel()
        : store(folder.path(), *SymmetricKey::fromBytes(QByteArray(SymmetricKey::size, 'k')), clock)
        , model(std::make_unique<AppModel>(&store))
    {
        const Project project = model->addProject();
        Behavior behavior;
        behavior.id = QUuid::createUuid();
        behavior.name = QStringLiteral("Chat");
        behavior.kind = BehaviorKind::translation;
        behavior.instructions = QStringLiteral("Tabs are groups.");
        behavior.record.lines
            = { line("Anna", "Spanish", "Hola"), line("", "English", "Hi", QStringLiteral("Work")) };
        behavior.record.groups = { { QStringLiteral("Work"), {}, 1 } };
        id = model->addBehavior(behavior, project.id)->id;
        // Called for its side effect: it removes the file written by the setup, so the first look
        // in a test reports later writes only.
        projectsWritten();
    }

    TranslationRecord record() const { return model->behavior(id)->record; }

    // Whether the model handed the "projects" document to the store since the last look.
    bool projectsWritten()
    {
        // Flushing first brings pending writes to disk, without which the file could be missing
        // although a write was due. Removing the file afterwards makes the next call start afresh;
        // a second call with no change in between returns false.
        store.flush();
        QFile file(store.documentPath(QStringLiteral("projects")));
        const bool exists = file.exists();
        file.remove();
        return exists;
    }

    QTemporaryDir folder;
    FakeClock clock;
    // The model is given a pointer to the store, so the store is declared first: it is built
    // before the model and destroyed after it.
    Store store;
    std::unique_ptr<AppModel> model;
    QUuid id;
};

TEST_F(RegroupModel, TheRequestListsTheLinesOfThisMoment)
{
    const std::optional<RegroupRequest> request = Regroup::request(*model, id);
    ASSERT_TRUE(request.has_value());
    const Settings& settings = model->settings();
    EXPECT_EQ(request->behavior, id);
    EXPECT_EQ(request->asker, QStringLiteral("Chat (re-sorting)"));
    EXPECT_EQ(request->ref, *settings.behaviorsDefault);
    EXPECT_EQ(request->thinking, settings.thinking(settings.behaviorsDefault, false));
    EXPECT_EQ(request->timeoutSeconds, Regroup::timeLimitSeconds(request->thinking));
    EXPECT_EQ(request->turns, Regroup::turns(QStringLiteral("Tabs are groups."), record().lines));
    // The ids stand in the order of the lines in the prompt, since an answer's position is an
    // index into this list.
    EXPECT_EQ(request->listed, idsOf(record()));
}

TEST_F(RegroupModel, NothingToReSort)
{
    // Each refusal in this test leaves a single condition unmet: an unknown behavior, a behavior
    // of another kind, no lines, no default model.
    EXPECT_FALSE(Regroup::request(*model, QUuid::createUuid()).has_value());

    model->updateBehavior(id, [](Behavior& b) { b.kind = BehaviorKind::identification; });
    EXPECT_FALSE(Regroup::request(*model, id).has_value());

    model->updateBehavior(id, [](Behavior& b) {
        b.kind = BehaviorKind::translation;
        b.record.lines.clear();
    });
    EXPECT_FALSE(Regroup::request(*model, id).has_value());

    model->updateBehavior(id, [](Behavior& b) { b.record.lines = { line("", "English", "x") }; });
    ASSERT_TRUE(Regroup::request(*model, id).has_value());
    model->changeSettings([](Settings& s) { s.behaviorsDefault.reset(); });
    EXPECT_FALSE(Regroup::request(*model, id).has_value());
}

TEST_F(RegroupModel, AnAnswerMovesTheListedLinesAndSaves)
{
    const RegroupRequest request = *Regroup::request(*model, id);
    ASSERT_FALSE(projectsWritten());

    Regroup::answered(
        *model, request, QStringLiteral(R"([{"i": 0, "group": "Family"}, {"i": 1, "group": "Work"}])"));

    EXPECT_EQ(record().lines.at(0).group, QStringLiteral("Family"));
    EXPECT_EQ(record().groups,
        (QList<GroupRecord> { { QStringLiteral("Work"), {}, 1 },
            { QStringLiteral("Family"), { QStringLiteral("Spanish") }, 1 } }));
    EXPECT_TRUE(projectsWritten());
}

TEST_F(RegroupModel, AnAnswerOfPlainTextChangesAndWritesNothing)
{
    const RegroupRequest request = *Regroup::request(*model, id);
    const TranslationRecord before = record();
    Regroup::answered(*model, request, QStringLiteral("Family and Work are the groups."));
    Regroup::answered(*model, request, QStringLiteral(R"([{"i": 1, "group": "Work"}])"));
    EXPECT_EQ(record(), before);
    EXPECT_FALSE(projectsWritten());
}

TEST_F(RegroupModel, ABehaviorRemovedMeanwhileIsLeftAlone)
{
    const RegroupRequest request = *Regroup::request(*model, id);
    model->removeBehavior(id);
    // Clears whatever write the removal caused, so that the last look covers answered() alone.
    projectsWritten();
    Regroup::answered(*model, request, QStringLiteral(R"([{"i": 0, "group": "Family"}])"));
    EXPECT_FALSE(model->behavior(id).has_value());
    EXPECT_FALSE(projectsWritten());
}

} // namespace
} // namespace tovanel
