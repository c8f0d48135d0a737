/*
 * Renames behaviors and projects in a model and checks that references such as
 * {{Work}}.{{Inbox}}.{{seen}} follow, both in the instructions of other behaviors and in the
 * compiled forms made from them. A test first edits the fixture's plain values, then calls open(),
 * which stores them and loads a model from the store; an edit made to those values afterwards does
 * not reach the model. Results are read back by id through now(), and through the documents that
 * written() collects. The callback set in open() counts the renames told and keeps the last set of
 * ids that came with one.
 */
#include "model/app_model.h"

#include "model_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

using testing::behaviorNamed;
using testing::Disk;
using testing::PrintTo;
using testing::projectNamed;

// Compared with the whole list from written(), so a rename that also saved the settings would fail
// the test.
const QStringList projectsOnly { QStringLiteral("projects") };

// Work holds Inbox and Reader; Other holds Watcher and a behavior also called Inbox.
class Renames : public ::testing::Test {
protected:
    // Makes the values but no model yet, so that a test can still set instructions and compiled
    // forms before open() stores them.
    void SetUp() override
    {
        inbox = behaviorNamed(QStringLiteral("Inbox"));
        reader = behaviorNamed(QStringLiteral("Reader"), BehaviorKind::identification);
        watcher = behaviorNamed(QStringLiteral("Watcher"), BehaviorKind::identification);
        // Shares its name with inbox but has its own id and project. A carry that went by the name
        // alone would mix the two up.
        otherInbox = behaviorNamed(QStringLiteral("Inbox"));
        work = projectNamed(QStringLiteral("Work"));
        other = projectNamed(QStringLiteral("Other"));
    }

    // Call once, after the last edit to the fixture's behaviors: they are copied into the projects
    // here and go through the store's encoding before the model sees them.
    void open()
    {
        work.behaviors = { inbox, reader };
        other.behaviors = { watcher, otherInbox };
        disk.keep(QList<Project> { work, other });
        model = disk.open();
        // Set once the model is loaded, so the count starts at zero for the test's own renames.
        // lastNamed is replaced at each call and not added to, so it tells of the latest rename.
        model->setOnNamesChange([this](const IdSet& named) {
            ++namesChanged;
            lastNamed = named;
        });
    }

    // Looks up by id, since names are what the tests change. The id must be in the model, as the
    // result is dereferenced unchecked. What comes back is a copy, which later changes to the
    // model leave as it was.
    Behavior now(const Behavior& which) const { return *model->behavior(which.id); }

    // Declared before the model, which is given a pointer to this disk's store: members are
    // destroyed in reverse order, so the store outlives the model.
    Disk disk;
    Behavior inbox;
    Behavior reader;
    Behavior watcher;
    Behavior otherInbox;
    Project work;
    Project other;
    std::unique_ptr<AppModel> model;
    int namesChanged = 0;
    IdSet lastNamed;
};

// ---- Instructions ---------------------------------------------------------------------------

enum class Rename { inboxToMail, inboxToUpperCase, workToHome, workToUpperCase };
// Whose instructions hold the reference. It decides what a two-part reference means, because that
// kind is looked up in the holder's own project.
enum class Holder { workInbox, workReader, otherWatcher };

// One rename and the text of one holder before and after it. Where both texts are equal, the
// reference must be left alone.
struct CarryCase {
    const char* label;
    Rename rename;
    Holder holder;
    QString before;
    QString after;
};

class CarriedInstructions : public Renames, public ::testing::WithParamInterface<CarryCase> { };

// Runs one rename against one holder and checks the text in the model, the notice, and what was
// saved.
TEST_P(CarriedInstructions, ReferencesFollowTheRename)
{
    const CarryCase& c = GetParam();
    // A reference and not a copy: the instructions have to land in the fixture's member, which
    // open() then copies into its project.
    Behavior& holder = c.holder == Holder::workInbox ? inbox
        : c.holder == Holder::workReader             ? reader
                                                     : watcher;
    holder.instructions = c.before;
    open();

    switch (c.rename) {
    case Rename::inboxToMail:
        model->renameBehavior(inbox.id, QStringLiteral("Mail"));
        break;
    case Rename::inboxToUpperCase:
        model->renameBehavior(inbox.id, QStringLiteral("INBOX"));
        break;
    case Rename::workToHome:
        model->rename(work.id, QStringLiteral("Home"));
        break;
    case Rename::workToUpperCase:
        model->rename(work.id, QStringLiteral("WORK"));
        break;
    }

    EXPECT_EQ(now(holder).instructions, c.after);
    // One notice in every case, also where no text changes, because the renamed thing itself has a
    // new name.
    EXPECT_EQ(namesChanged, 1);
    // Must come before lastProjects(), which is filled by written().
    EXPECT_EQ(disk.written(), projectsOnly);
    EXPECT_EQ(disk.lastProjects(), model->projects());
}

// Three parts name project, behavior and flag; two parts name a behavior of the holder's own
// project; one part is left alone by these renames. So {{Inbox}}.{{seen}} in Watcher means the
// Inbox of Other and stays when the one in Work becomes Mail, and {{Work}}.{{seen}} names a
// behavior called Work, which a project rename must not touch. Names match whatever their case,
// and a rewritten reference loses its inner blanks: {{ work }}.{{Inbox}}.{{seen}} becomes
// {{work}}.{{Mail}}.{{seen}}, with the project's lower case kept.
INSTANTIATE_TEST_SUITE_P(AppModel, CarriedInstructions,
    ::testing::Values(CarryCase { "twoPartsInOwnProject", Rename::inboxToMail, Holder::workReader,
                          QStringLiteral("Click when {{Inbox}}.{{seen}}."),
                          QStringLiteral("Click when {{Mail}}.{{seen}}.") },
        CarryCase { "twoPartsInTheRenamedItself", Rename::inboxToMail, Holder::workInbox,
            QStringLiteral("{{inbox}}.{{seen}} and {{seen}}"),
            QStringLiteral("{{Mail}}.{{seen}} and {{seen}}") },
        CarryCase { "threePartsFromAnotherProject", Rename::inboxToMail, Holder::otherWatcher,
            QStringLiteral("{{Work}}.{{Inbox}}.{{seen}}"), QStringLiteral("{{Work}}.{{Mail}}.{{seen}}") },
        CarryCase { "threePartsInOwnProject", Rename::inboxToMail, Holder::workReader,
            QStringLiteral("{{ work }}.{{Inbox}}.{{seen}}"), QStringLiteral("{{work}}.{{Mail}}.{{seen}}") },
        CarryCase { "twoPartsOfAnotherProjectStay", Rename::inboxToMail, Holder::otherWatcher,
            QStringLiteral("{{Inbox}}.{{seen}}"), QStringLiteral("{{Inbox}}.{{seen}}") },
        CarryCase { "otherProjectsInboxStays", Rename::inboxToMail, Holder::workReader,
            QStringLiteral("{{Other}}.{{Inbox}}.{{seen}} {{seen}}"),
            QStringLiteral("{{Other}}.{{Inbox}}.{{seen}} {{seen}}") },
        CarryCase { "caseOnlyBehaviorRename", Rename::inboxToUpperCase, Holder::workReader,
            QStringLiteral("{{Inbox}}.{{seen}}"), QStringLiteral("{{INBOX}}.{{seen}}") },
        CarryCase { "projectInAnotherProject", Rename::workToHome, Holder::otherWatcher,
            QStringLiteral("{{Work}}.{{Inbox}}.{{seen}}"), QStringLiteral("{{Home}}.{{Inbox}}.{{seen}}") },
        CarryCase { "projectInItsOwnBehaviors", Rename::workToHome, Holder::workReader,
            QStringLiteral("{{Work}}.{{Inbox}}.{{seen}}"), QStringLiteral("{{Home}}.{{Inbox}}.{{seen}}") },
        CarryCase { "projectRenameLeavesShorterReferences", Rename::workToHome, Holder::workReader,
            QStringLiteral("{{Work}}.{{seen}} {{Work}}"), QStringLiteral("{{Work}}.{{seen}} {{Work}}") },
        CarryCase { "caseOnlyProjectRename", Rename::workToUpperCase, Holder::otherWatcher,
            QStringLiteral("{{Work}}.{{Inbox}}.{{seen}}"), QStringLiteral("{{WORK}}.{{Inbox}}.{{seen}}") }),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Compiled forms -------------------------------------------------------------------------

FlagRead readOf(
    std::optional<QString> project, const QString& behavior, const QString& flag, bool anywhere = false)
{
    return FlagRead { std::move(project), behavior, flag, anywhere };
}

// Sets the read alone; the requirement's other fields keep their defaults.
Requirement requiring(const FlagRead& read)
{
    Requirement requirement;
    requirement.read = read;
    return requirement;
}

// Field by field: FlagRead's equality goes by the folded names, and carrying must also keep or
// set their exact text.
void expectRead(const FlagRead& read, const FlagRead& expected)
{
    EXPECT_EQ(read.project, expected.project);
    EXPECT_EQ(read.behavior, expected.behavior);
    EXPECT_EQ(read.flag, expected.flag);
    EXPECT_EQ(read.anywhere, expected.anywhere);
}

// Renaming Inbox touches the first reference and renaming Work touches the first two. {{mine}} has
// one part and so yields no read, which is why a carried form ends up with two reads.
const QString watcherInstructions
    = QStringLiteral("Click when {{Work}}.{{Inbox}}.{{seen}} is yes and {{Work}}.{{Reader}}.{{count}} is "
                     "above 2; record {{mine}}.");

// Builds a new form at each call, so a test can give one to the model and compare the result with
// an untouched one.
Compiled watcherForm()
{
    Compiled form;
    // Equal to the behavior's instructions, which marks the form as made from the current text.
    // Together with braces this is what lets a rename carry it.
    form.source = watcherInstructions;
    form.braces = true;
    form.sentences = QStringLiteral("If {{Work}}.{{Inbox}}.{{seen}} is yes, click.");
    form.parts = QStringLiteral(R"({"when":"{{Work}}.{{Inbox}}.{{seen}}"})");
    // Names a behavior that the instructions do not mention. If carrying merely rewrote the old
    // reads, this one would survive.
    form.reads = { readOf(QStringLiteral("Work"), QStringLiteral("Gone"), QStringLiteral("x")) };
    Rule rule;
    rule.when = QStringLiteral("a new mail");
    rule.onlyIf = QStringLiteral("{{Work}}.{{Inbox}}.{{seen}} is yes");
    // One read that the rename must change, one that it must leave, and one whose names are not in
    // normal form, to show that they are read back tidied. The member ends in an underscore
    // because the plain word is a keyword in C++20.
    rule.requires_ = {
        requiring(readOf(QStringLiteral("Work"), QStringLiteral("Inbox"), QStringLiteral("seen"))),
        requiring(readOf(std::nullopt, QStringLiteral("Inbox"), QStringLiteral("seen"), true)),
        requiring(readOf(QStringLiteral("Work "), QStringLiteral("reader!"), QStringLiteral("count"))),
    };
    // The empty second rule shows that a rule without references comes through unchanged and in
    // its place.
    form.rules = { rule, Rule {} };
    form.notUsed = { QStringLiteral("a line") };
    form.linked = QStringLiteral("signature");
    form.lost = { QStringLiteral("{{gone}}") };
    form.publishes = { FlagSpec { QStringLiteral("mine"), FlagKind::yesNo, std::nullopt, QString() } };
    return form;
}

// Follows one behavior rename through each part of a compiled form: the texts with braces are
// rewritten, the reads made anew, the requirements renamed one by one, and the rest kept.
TEST_F(Renames, ACompiledFormOfTheCurrentInstructionsIsCarried)
{
    watcher.instructions = watcherInstructions;
    watcher.compiled = watcherForm();
    open();
    QSignalSpy spy(model.get(), &AppModel::projectsChanged);

    model->renameBehavior(inbox.id, QStringLiteral("Mail"));

    const Behavior carried = now(watcher);
    ASSERT_TRUE(carried.compiled);
    // Refers into the copy held by carried, so that copy has to stay alive for the checks below.
    const Compiled& form = *carried.compiled;
    const Compiled old = watcherForm();
    EXPECT_EQ(carried.instructions,
        QStringLiteral("Click when {{Work}}.{{Mail}}.{{seen}} is yes and {{Work}}.{{Reader}}.{{count}} is "
                       "above 2; record {{mine}}."));
    EXPECT_EQ(form.source, carried.instructions);
    EXPECT_EQ(form.sentences, QStringLiteral("If {{Work}}.{{Mail}}.{{seen}} is yes, click."));
    EXPECT_EQ(form.parts, QStringLiteral(R"({"when":"{{Work}}.{{Mail}}.{{seen}}"})"));
    // Made afresh from the new instructions: the stale read is gone, one-part references never count.
    ASSERT_EQ(form.reads.size(), 2);
    expectRead(
        form.reads.at(0), readOf(QStringLiteral("Work"), QStringLiteral("Mail"), QStringLiteral("seen")));
    expectRead(
        form.reads.at(1), readOf(QStringLiteral("Work"), QStringLiteral("Reader"), QStringLiteral("count")));
    // Stops the test on a wrong size, since at() with an index out of range would abort the whole
    // run.
    ASSERT_EQ(form.rules.size(), 2);
    EXPECT_EQ(form.rules.at(0).onlyIf, QStringLiteral("{{Work}}.{{Mail}}.{{seen}} is yes"));
    EXPECT_EQ(form.rules.at(0).when, old.rules.at(0).when);
    const QList<Requirement>& requires_ = form.rules.at(0).requires_;
    ASSERT_EQ(requires_.size(), 3);
    expectRead(
        requires_.at(0).read, readOf(QStringLiteral("Work"), QStringLiteral("Mail"), QStringLiteral("seen")));
    // An anywhere read names a behavior of any project: no rename reaches it.
    expectRead(
        requires_.at(1).read, readOf(std::nullopt, QStringLiteral("Inbox"), QStringLiteral("seen"), true));
    // Untouched by the rename, but read back in normal form.
    expectRead(requires_.at(2).read,
        readOf(QStringLiteral("Work"), QStringLiteral("reader"), QStringLiteral("count")));
    EXPECT_EQ(form.rules.at(1), old.rules.at(1));
    EXPECT_EQ(form.notUsed, old.notUsed);
    EXPECT_EQ(form.linked, old.linked);
    EXPECT_EQ(form.lost, old.lost);
    EXPECT_EQ(form.publishes, old.publishes);
    EXPECT_EQ(form.braces, true);
    // The name, then the instructions and the form of the one behavior that referred to it.
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(disk.written(), projectsOnly);
    EXPECT_EQ(disk.lastProjects(), model->projects());
}

// Each case breaks one of the two conditions for carrying a form and keeps the other.
struct LeftCase {
    const char* label;
    bool sourceMatches;
    bool braces;
};

class CompiledLeftBehind : public Renames, public ::testing::WithParamInterface<LeftCase> { };

// When the form was made from other text, or without braces, the instructions still follow the
// rename but the form stays exactly as stored.
TEST_P(CompiledLeftBehind, OnlyTheInstructionsMove)
{
    const LeftCase& c = GetParam();
    Compiled form = watcherForm();
    form.braces = c.braces;
    if (!c.sourceMatches)
        form.source = QStringLiteral("Earlier instructions with {{Work}}.{{Inbox}}.{{seen}}");
    watcher.instructions = watcherInstructions;
    watcher.compiled = form;
    open();
    QSignalSpy spy(model.get(), &AppModel::projectsChanged);

    model->renameBehavior(inbox.id, QStringLiteral("Mail"));

    // Shows that the rename did reach this behavior, so an unchanged form is not simply the result
    // of nothing having happened.
    EXPECT_NE(now(watcher).instructions, watcherInstructions);
    ASSERT_TRUE(now(watcher).compiled);
    // Compared as JSON, because the equality of FlagRead goes by folded names and would not notice
    // a change in their exact text.
    EXPECT_EQ(encodeJson(*now(watcher).compiled), encodeJson(form));
    // The same two notices as when the form is carried: one for the name, one for the
    // instructions.
    EXPECT_EQ(spy.count(), 2);
}

INSTANTIATE_TEST_SUITE_P(AppModel, CompiledLeftBehind,
    ::testing::Values(LeftCase { "madeFromEarlierInstructions", false, true },
        LeftCase { "madeWithoutBraces", true, false }),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Renames, ABehaviorWithNoAffectedReferenceKeepsItsFormUntouched)
{
    // Carrying would put this requirement's names into normal form; nothing may touch it.
    reader.instructions = QStringLiteral("{{Other}}.{{Watcher}}.{{x}} and {{Inbox}}.{{y}}");
    // Current and made with braces, so the form meets both conditions for being carried. What
    // keeps it out is that no reference in the instructions names the project Work.
    Compiled form;
    form.source = reader.instructions;
    form.braces = true;
    form.sentences = reader.instructions;
    Rule rule;
    rule.requires_
        = { requiring(readOf(QStringLiteral("Other "), QStringLiteral("watcher!"), QStringLiteral("x"))) };
    form.rules = { rule };
    reader.compiled = form;
    open();

    model->rename(work.id, QStringLiteral("Home"));

    EXPECT_EQ(now(reader).instructions, reader.instructions);
    ASSERT_TRUE(now(reader).compiled);
    EXPECT_EQ(encodeJson(*now(reader).compiled), encodeJson(form));
}

// The same form under a project rename, where both three-part references change their first part
// and the behavior names stay.
TEST_F(Renames, AProjectRenameCarriesCompiledFormsToo)
{
    watcher.instructions = watcherInstructions;
    watcher.compiled = watcherForm();
    open();

    model->rename(work.id, QStringLiteral("Home"));

    const Compiled form = *now(watcher).compiled;
    EXPECT_EQ(form.source, now(watcher).instructions);
    EXPECT_EQ(form.sentences, QStringLiteral("If {{Home}}.{{Inbox}}.{{seen}} is yes, click."));
    expectRead(form.rules.at(0).requires_.at(0).read,
        readOf(QStringLiteral("Home"), QStringLiteral("Inbox"), QStringLiteral("seen")));
    // The stored project was "Work " with a trailing blank. It still counts as Work and becomes
    // Home, while "reader!" is tidied to "reader".
    expectRead(form.rules.at(0).requires_.at(2).read,
        readOf(QStringLiteral("Home"), QStringLiteral("reader"), QStringLiteral("count")));
    ASSERT_EQ(form.reads.size(), 2);
    expectRead(
        form.reads.at(1), readOf(QStringLiteral("Home"), QStringLiteral("Reader"), QStringLiteral("count")));
}

// A rename looks only at the behaviors that name what it renames: what was written, added or
// carried after an earlier rename is named too, and the engine hears of exactly these.
TEST_F(Renames, ReferencesWrittenAfterAnEarlierRenameAreCarriedToo)
{
    // A two-part reference, found because Reader shares its project with Inbox.
    reader.instructions = QStringLiteral("When {{Inbox}}.{{seen}} is yes, click.");
    open();
    model->renameBehavior(inbox.id, QStringLiteral("Mail"));
    EXPECT_EQ(now(reader).instructions, QStringLiteral("When {{Mail}}.{{seen}} is yes, click."));
    // Holds the behaviors whose text was changed and not the renamed one itself.
    EXPECT_EQ(lastNamed, IdSet { reader.id });

    // Written after the first rename and in another case. The next rename must find it under Mail,
    // the name of that moment, although the test still calls the behavior inbox.
    model->updateBehavior(watcher.id, [](Behavior& behavior) {
        behavior.instructions = QStringLiteral("Click when {{work}}.{{MAIL}}.{{seen}} is yes.");
    });
    Behavior added = behaviorNamed(QStringLiteral("Sorter"));
    added.instructions = QStringLiteral("Sort when {{Mail}}.{{count}} is above 3.");
    // Takes over what the model stored, so that the lookups and the expected ids below go by the
    // model's own answer.
    added = *model->addBehavior(added, work.id);
    // No longer naming it: left alone from now on.
    model->updateBehavior(
        reader.id, [](Behavior& behavior) { behavior.instructions = QStringLiteral("Click."); });

    model->renameBehavior(inbox.id, QStringLiteral("Post"));
    EXPECT_EQ(now(watcher).instructions, QStringLiteral("Click when {{work}}.{{Post}}.{{seen}} is yes."));
    EXPECT_EQ(now(added).instructions, QStringLiteral("Sort when {{Post}}.{{count}} is above 3."));
    EXPECT_EQ(now(reader).instructions, QStringLiteral("Click."));
    // Reader is missing because its text no longer refers to the behavior, although it did at the
    // first rename.
    EXPECT_EQ(lastNamed, (IdSet { watcher.id, added.id }));

    // A project rename finds its readers the same way.
    model->rename(work.id, QStringLiteral("Home"));
    // Sorter's {{Post}}.{{count}} names no project, so this rename passes it by and the set holds
    // Watcher alone.
    EXPECT_EQ(now(watcher).instructions, QStringLiteral("Click when {{Home}}.{{Post}}.{{seen}} is yes."));
    EXPECT_EQ(lastNamed, IdSet { watcher.id });
}

} // namespace
} // namespace tovanel
