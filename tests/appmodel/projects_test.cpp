/*
 * Checks how the model adds, renames, opens and removes projects and behaviors, and what else
 * moves along: selection, name editing, snapshots, the open settings form, saved documents and
 * notices. Most tests start from the same two stored projects and make one change. They then
 * compare the model's state with the documents that written() takes off the disk, so each call to
 * it starts the next count of saves afresh. The last group listens to projectsChanged and tells
 * changes to a behavior's own fields from those that move things about.
 */
#include "base/id_hash.h"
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

// What written() returns when no document was handed to the store since the last call.
const QStringList nothing;
// Compared with the whole list, so an operation that also saved the settings would fail.
const QStringList projectsOnly { QStringLiteral("projects") };

// Names in the model's order, so a comparison also checks where a project stands.
QStringList projectNames(const AppModel& model)
{
    QStringList names;
    for (const Project& project : model.projects())
        names.append(project.name);
    return names;
}

QStringList behaviorNames(const Project& project)
{
    QStringList names;
    for (const Behavior& behavior : project.behaviors)
        names.append(behavior.name);
    return names;
}

// Two projects: Work (Inbox, Mail) and Home (Chat).
class Projects : public ::testing::Test {
public:
    // The members are public because the functions in NoticeCase, which stand outside the class,
    // read the behaviors' ids from the fixture.
    void SetUp() override
    {
        inbox = behaviorNamed(QStringLiteral("Inbox"));
        mail = behaviorNamed(QStringLiteral("Mail"));
        chat = behaviorNamed(QStringLiteral("Chat"));
        work = projectNamed(QStringLiteral("Work"), { inbox, mail });
        // Stored closed, unlike Work, so that opening it by toggling or by adding a behavior makes
        // a visible difference.
        home = projectNamed(QStringLiteral("Home"), { chat }, false);
        disk.keep(QList<Project> { work, home });
        // Gives each behavior a snapshot folder, so a removal test can tell whose folders went and
        // whose stayed.
        for (const Behavior& behavior : { inbox, mail, chat })
            disk.keepSnapshot(behavior.id);
        // Comes after everything is stored, since the model loads here. It also takes the stored
        // documents off the disk, so the first written() in a test does not report them.
        model = disk.open();
        model->setOnNamesChange([this](const IdSet&) { ++namesChanged; });
    }

    // Work is at 0 and Home at 1 until one is removed. The reference points into the model's own
    // list, so fetch it again after a change and do not hold on to it.
    const Project& at(int index) const { return model->projects().at(index); }

    Disk disk;
    Behavior inbox;
    Behavior mail;
    Behavior chat;
    Project work;
    Project home;
    // Declared after the disk and so destroyed before it, as the model works on the disk's store.
    std::unique_ptr<AppModel> model;
    int namesChanged = 0;
};

// ---- Projects -------------------------------------------------------------------------------

TEST(AppModelProjects, AddProjectNumbersItsNameAndOpensItForRenaming)
{
    // Uses its own disk and not the fixture, because the numbering depends on which project names
    // are already there.
    Disk disk;
    disk.keep(QList<Project> {
        projectNamed(QStringLiteral("New project")), projectNamed(QStringLiteral("new project 2")) });
    const auto model = disk.open();

    const Project added = model->addProject();

    // "New project" and "new project 2" are both taken, as case does not count, so the first free
    // number is 3.
    EXPECT_EQ(added.name, QStringLiteral("New project 3"));
    EXPECT_TRUE(added.isOpen);
    EXPECT_TRUE(added.behaviors.isEmpty());
    EXPECT_EQ(model->projects().last(), added);
    EXPECT_EQ(model->renaming(), added.id);
    EXPECT_EQ(disk.written(), projectsOnly);
    EXPECT_EQ(disk.lastProjects(), model->projects());
}

TEST_F(Projects, RemoveProjectTakesItsBehaviorsSnapshotsAndSelection)
{
    // Selects a behavior inside the project and not the project itself: the selection must go
    // because its behavior goes.
    model->setSelectedBehavior(mail.id);
    model->setRenaming(work.id);

    model->removeProject(work.id);

    EXPECT_EQ(projectNames(*model), QStringList { QStringLiteral("Home") });
    EXPECT_FALSE(model->selectedBehavior());
    EXPECT_FALSE(model->renaming());
    EXPECT_FALSE(disk.hasSnapshots(inbox.id));
    EXPECT_FALSE(disk.hasSnapshots(mail.id));
    // Chat belongs to Home, so its folder must outlive the removal of Work.
    EXPECT_TRUE(disk.hasSnapshots(chat.id));
    EXPECT_EQ(disk.written(), projectsOnly);
    EXPECT_EQ(disk.lastProjects(), model->projects());
}

// Selection and name editing are cleared when they point at what is removed, not at each removal.
TEST_F(Projects, RemoveProjectKeepsASelectionElsewhere)
{
    model->setSelectedBehavior(chat.id);
    model->setRenaming(home.id);
    model->removeProject(work.id);
    EXPECT_EQ(model->selectedBehavior(), chat.id);
    EXPECT_EQ(model->renaming(), home.id);
}

// An unknown project gives no notice and no save. Removing an unknown behavior differs: that one
// does both.
TEST_F(Projects, RemoveUnknownProjectChangesNothing)
{
    QSignalSpy spy(model.get(), &AppModel::projectsChanged);
    model->removeProject(QUuid::createUuid());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(model->projects().size(), 2);
    EXPECT_EQ(disk.written(), nothing);
}

TEST_F(Projects, ToggleOpenFlipsAndSaves)
{
    model->toggleOpen(home.id);
    EXPECT_TRUE(at(1).isOpen);
    EXPECT_EQ(disk.written(), projectsOnly);
    model->toggleOpen(home.id);
    EXPECT_FALSE(at(1).isOpen);

    // Takes away the save of the second toggle. Without this the check for the unknown project
    // would see that one.
    disk.written();
    model->toggleOpen(QUuid::createUuid());
    EXPECT_EQ(disk.written(), nothing);
}

// What is typed into the name field and what Work is to be called as a result.
struct RenameCase {
    const char* label;
    QString typed;
    // Work's name afterwards.
    QString name;
    // Whether the name counts as changed, and so whether one notice and one save are expected or
    // none.
    bool renamed;
};

class ProjectRename : public Projects, public ::testing::WithParamInterface<RenameCase> { };

// Gives Work a typed name and checks the name that results, the notice and the save. Editing must
// end in each case, also when the name stays as it was.
TEST_P(ProjectRename, NamesAreNormalAndUniqueAmongProjects)
{
    const RenameCase& c = GetParam();
    model->setRenaming(work.id);

    model->rename(work.id, c.typed);

    EXPECT_FALSE(model->renaming());
    EXPECT_EQ(at(0).name, c.name);
    // The project that already holds a name keeps it; the newcomer gets the number.
    EXPECT_EQ(at(1).name, QStringLiteral("Home"));
    EXPECT_EQ(namesChanged, c.renamed ? 1 : 0);
    EXPECT_EQ(disk.written(), c.renamed ? projectsOnly : nothing);
}

// The typed text is brought into normal form first and compared after that. "HOME" clashes with
// Home whatever the case and becomes "HOME 2"; " Work!" turns into "Work", which is the present
// name, so nothing is told or saved; "!?." leaves nothing over, and the old name stays.
INSTANTIATE_TEST_SUITE_P(AppModel, ProjectRename,
    ::testing::Values(
        RenameCase { "takenInOtherCase", QStringLiteral("HOME"), QStringLiteral("HOME 2"), true },
        RenameCase { "normalForm", QStringLiteral("  Office! "), QStringLiteral("Office"), true },
        RenameCase { "sameName", QStringLiteral("Work"), QStringLiteral("Work"), false },
        RenameCase { "sameNormalForm", QStringLiteral(" Work!"), QStringLiteral("Work"), false },
        RenameCase { "punctuationOnly", QStringLiteral("!?."), QStringLiteral("Work"), false },
        RenameCase { "blanksOnly", QStringLiteral("   "), QStringLiteral("Work"), false }),
    [](const auto& info) { return std::string(info.param.label); });

// The project's own name must not count as taken, or this would end as "WORK 2". A change of case
// alone is still told and saved.
TEST_F(Projects, RenameToAnotherCaseIsARename)
{
    model->rename(work.id, QStringLiteral("WORK"));
    EXPECT_EQ(at(0).name, QStringLiteral("WORK"));
    EXPECT_EQ(namesChanged, 1);
    EXPECT_EQ(disk.written(), projectsOnly);
}

// The edited project and the one passed to rename() differ here: editing ends whichever id is
// given.
TEST_F(Projects, RenameOfUnknownProjectOnlyEndsTheEditing)
{
    model->setRenaming(work.id);
    model->rename(QUuid::createUuid(), QStringLiteral("Other"));
    EXPECT_FALSE(model->renaming());
    EXPECT_EQ(namesChanged, 0);
    EXPECT_EQ(disk.written(), nothing);
}

// ---- Behaviors ------------------------------------------------------------------------------

TEST_F(Projects, AddBehaviorNumbersOpensAndSelects)
{
    QSignalSpy spy(model.get(), &AppModel::projectsChanged);
    // Clashes with Chat, since case does not count, and goes to Home, which is closed. One call
    // thus shows both the numbering and the opening.
    const Behavior made = behaviorNamed(QStringLiteral("chat"));

    const auto added = model->addBehavior(made, home.id);

    ASSERT_TRUE(added);
    EXPECT_EQ(added->name, QStringLiteral("chat 2"));
    // The model may change the name but must keep the id the caller made, as the selection below
    // goes by it.
    EXPECT_EQ(added->id, made.id);
    EXPECT_EQ(behaviorNames(at(1)), (QStringList { QStringLiteral("Chat"), QStringLiteral("chat 2") }));
    EXPECT_EQ(at(1).behaviors.last(), *added);
    EXPECT_TRUE(at(1).isOpen);
    EXPECT_EQ(model->selectedBehavior(), made.id);
    // The append and the opening in one notice.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(disk.written(), projectsOnly);
}

// Work has an Inbox already, but names need to differ within one project, so Home takes the name
// unnumbered.
TEST_F(Projects, AddBehaviorKeepsANameOfAnotherProject)
{
    const auto added = model->addBehavior(behaviorNamed(QStringLiteral("Inbox")), home.id);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name, QStringLiteral("Inbox"));
}

// With no project to hold it, the behavior is dropped: an empty result, no notice and no save.
TEST_F(Projects, AddBehaviorToUnknownProjectReturnsNone)
{
    QSignalSpy spy(model.get(), &AppModel::projectsChanged);
    EXPECT_FALSE(model->addBehavior(behaviorNamed(QStringLiteral("X")), QUuid::createUuid()));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(model->allBehaviors().size(), 3);
    EXPECT_EQ(disk.written(), nothing);
}

// Removes one of the two behaviors in Work, so that a removal reaching the whole project's folders
// would show up on Mail.
TEST_F(Projects, RemoveBehaviorTakesOnlyItsOwnSnapshots)
{
    model->setSelectedBehavior(inbox.id);
    model->setRenamingBehavior(inbox.id);

    model->removeBehavior(inbox.id);

    EXPECT_EQ(behaviorNames(at(0)), QStringList { QStringLiteral("Mail") });
    EXPECT_FALSE(model->selectedBehavior());
    EXPECT_FALSE(model->renamingBehavior());
    EXPECT_FALSE(disk.hasSnapshots(inbox.id));
    EXPECT_TRUE(disk.hasSnapshots(mail.id));
    EXPECT_TRUE(disk.hasSnapshots(chat.id));
    EXPECT_EQ(disk.written(), projectsOnly);
    EXPECT_EQ(disk.lastProjects(), model->projects());
}

TEST_F(Projects, RemoveBehaviorKeepsAnotherSelection)
{
    model->setSelectedBehavior(mail.id);
    model->removeBehavior(inbox.id);
    EXPECT_EQ(model->selectedBehavior(), mail.id);
}

// A snapshot folder can exist for an id that no project holds. Removing that id must still delete
// the folder, so the model may not return early when it finds no behavior.
TEST_F(Projects, RemoveUnknownBehaviorStillClearsItsFolderAndSaves)
{
    const QUuid gone = QUuid::createUuid();
    disk.keepSnapshot(gone);
    QSignalSpy spy(model.get(), &AppModel::projectsChanged);

    model->removeBehavior(gone);

    EXPECT_FALSE(disk.hasSnapshots(gone));
    // One change, whether or not a project held the behavior.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(model->allBehaviors().size(), 3);
    EXPECT_EQ(disk.written(), projectsOnly);
}

// Like RenameCase, but for Inbox, whose name has to differ from Mail and not from Chat in the
// other project.
struct BehaviorRenameCase {
    const char* label;
    QString typed;
    QString name;
    bool renamed;
};

class BehaviorRename : public Projects, public ::testing::WithParamInterface<BehaviorRenameCase> { };

// Renames Inbox with editing switched on, which must end even when the typed text gives no new
// name.
TEST_P(BehaviorRename, NamesAreUniqueWithinTheProjectOnly)
{
    const BehaviorRenameCase& c = GetParam();
    model->setRenamingBehavior(inbox.id);

    model->renameBehavior(inbox.id, c.typed);

    EXPECT_FALSE(model->renamingBehavior());
    EXPECT_EQ(model->behavior(inbox.id)->name, c.name);
    EXPECT_EQ(namesChanged, c.renamed ? 1 : 0);
    EXPECT_EQ(disk.written(), c.renamed ? projectsOnly : nothing);
    // Without a rename nothing is written, and lastProjects() would still be the empty list it
    // started as.
    if (c.renamed) {
        EXPECT_EQ(disk.lastProjects(), model->projects());
    }
}

// "Chat" is free because it is taken in Home and not in Work, while "mail" clashes with Mail and
// becomes "mail 2". In " Sent_items! " the underscore turns into a blank and the outer blanks and
// the mark fall away, giving "Sent items". "---" leaves nothing over, so Inbox keeps its name.
INSTANTIATE_TEST_SUITE_P(AppModel, BehaviorRename,
    ::testing::Values(
        BehaviorRenameCase { "nameOfAnotherProject", QStringLiteral("Chat"), QStringLiteral("Chat"), true },
        BehaviorRenameCase { "nameInItsOwnProject", QStringLiteral("mail"), QStringLiteral("mail 2"), true },
        BehaviorRenameCase { "caseOnly", QStringLiteral("INBOX"), QStringLiteral("INBOX"), true },
        BehaviorRenameCase {
            "normalForm", QStringLiteral(" Sent_items! "), QStringLiteral("Sent items"), true },
        BehaviorRenameCase { "sameName", QStringLiteral("Inbox"), QStringLiteral("Inbox"), false },
        BehaviorRenameCase { "punctuationOnly", QStringLiteral("---"), QStringLiteral("Inbox"), false },
        BehaviorRenameCase { "blanksOnly", QStringLiteral(" \t "), QStringLiteral("Inbox"), false }),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Projects, RenameOfUnknownBehaviorOnlyEndsTheEditing)
{
    model->setRenamingBehavior(inbox.id);
    model->renameBehavior(QUuid::createUuid(), QStringLiteral("Other"));
    EXPECT_FALSE(model->renamingBehavior());
    EXPECT_EQ(namesChanged, 0);
    EXPECT_EQ(disk.written(), nothing);
}

TEST_F(Projects, BehaviorNameSkipsTheBehaviorItself)
{
    // Leaving out the behavior's own id makes its present name free for it. With no id given, the
    // same text clashes with Inbox and is numbered.
    EXPECT_EQ(model->behaviorName(QStringLiteral("inbox"), work.id, inbox.id), QStringLiteral("inbox"));
    EXPECT_EQ(model->behaviorName(QStringLiteral("inbox"), work.id, std::nullopt), QStringLiteral("inbox 2"));
    // Nothing is left of "!" in normal form, so the default name steps in.
    EXPECT_EQ(model->behaviorName(QStringLiteral("!"), work.id, std::nullopt), QStringLiteral("Behavior"));
    // An unknown project has no names to clash with, so the text comes back as it is.
    EXPECT_EQ(model->behaviorName(QStringLiteral("Inbox"), QUuid::createUuid(), std::nullopt),
        QStringLiteral("Inbox"));
}

// ---- Removal and the open settings form -----------------------------------------------------

enum class Removal { behavior, project };

// The draft and the two routes before a removal, and what must be left of them afterwards.
struct FormCase {
    const char* label;
    Removal removal;
    // Whose draft is open: the removed behavior's (Inbox) or another's (Chat); none without one.
    std::optional<bool> draftOfRemoved;
    Route route;
    Route settingsReturn;
    bool draftLeft;
    Route routeAfter;
    Route settingsReturnAfter;
};

// Needs no shared fixture: each case builds its own disk, with the two fixed ids below.
class RemovalLeavesNoForm : public ::testing::TestWithParam<FormCase> { };

// Inbox is removed in every case, alone or with its project Work; Chat stays.
const QUuid inboxId = QUuid::createUuid();
// Both ids are shared by the whole run, because the routes in the cases must name them without
// access to the behaviors a test makes.
const QUuid chatId = QUuid::createUuid();

TEST_P(RemovalLeavesNoForm, TheFormOfARemovedBehaviorCloses)
{
    const FormCase& c = GetParam();
    Disk fixed;
    Behavior removed = behaviorNamed(QStringLiteral("Inbox"));
    // Replaces the random id from behaviorNamed(), so that the routes and drafts of the case point
    // at this behavior.
    removed.id = inboxId;
    Behavior kept = behaviorNamed(QStringLiteral("Chat"));
    kept.id = chatId;
    const Project holder = projectNamed(QStringLiteral("Work"), { removed });
    fixed.keep(QList<Project> { holder, projectNamed(QStringLiteral("Home"), { kept }) });
    const auto model = fixed.open();
    // Asks whether the case has a draft at all; the value inside then says whose. A value of false
    // still opens a draft, the one for Chat.
    if (c.draftOfRemoved) {
        BehaviorDraft draft;
        draft.id = *c.draftOfRemoved ? inboxId : chatId;
        draft.name = QStringLiteral("edited");
        model->setBehaviorDraft(draft);
    }
    // Set after the draft and before the removal, which has to look at both the page shown and the
    // page to return to.
    model->setRoute(c.route);
    model->setSettingsReturn(c.settingsReturn);

    if (c.removal == Removal::behavior)
        model->removeBehavior(inboxId);
    else
        model->removeProject(holder.id);

    EXPECT_EQ(model->behaviorDraft().has_value(), c.draftLeft);
    EXPECT_EQ(model->route(), c.routeAfter);
    EXPECT_EQ(model->settingsReturn(), c.settingsReturnAfter);
    EXPECT_FALSE(model->behavior(inboxId));
}

// What points at the removed behavior falls back to the list of behaviors, each on its own: an
// open form leaves its page, and a settings page that would return to the form stays open but
// returns to the list. A draft or route for Chat, and pages such as training and schedule, stay as
// they were. A route to the form must go even when no draft is open.
INSTANTIATE_TEST_SUITE_P(AppModel, RemovalLeavesNoForm,
    ::testing::Values(
        FormCase { "behaviorWithItsDraftOpen", Removal::behavior, true, Route::behaviorSettings(inboxId),
            Route::behaviors(), false, Route::behaviors(), Route::behaviors() },
        FormCase { "projectWithADraftOfItsBehavior", Removal::project, true, Route::behaviorSettings(inboxId),
            Route::behaviors(), false, Route::behaviors(), Route::behaviors() },
        FormCase { "behaviorWhileAnotherDraftIsOpen", Removal::behavior, false,
            Route::behaviorSettings(chatId), Route::behaviors(), true, Route::behaviorSettings(chatId),
            Route::behaviors() },
        FormCase { "projectWhileAnotherDraftIsOpen", Removal::project, false, Route::behaviorSettings(chatId),
            Route::behaviors(), true, Route::behaviorSettings(chatId), Route::behaviors() },
        FormCase { "routeWithoutDraft", Removal::project, std::nullopt, Route::behaviorSettings(inboxId),
            Route::behaviors(), false, Route::behaviors(), Route::behaviors() },
        FormCase { "settingsPageReturningToTheForm", Removal::behavior, std::nullopt, Route::settings(),
            Route::behaviorSettings(inboxId), false, Route::settings(), Route::behaviors() },
        FormCase { "otherPagesStay", Removal::project, std::nullopt, Route::training(), Route::schedule(),
            false, Route::training(), Route::schedule() }),
    [](const auto& info) { return std::string(info.param.label); });

// ---- What each change tells -------------------------------------------------------------------

// Every notice of the projects, as told.
struct Told {
    // Listens from here on, so make it just before the change under test. The lambda keeps a
    // pointer to this object, which therefore must stay where it is; its QObject member already
    // rules out copying.
    explicit Told(AppModel& model)
    {
        QObject::connect(&model, &AppModel::projectsChanged, &scope,
            [this](const ProjectsChange& change) { notices.append(change); });
    }
    // Whether every notice was of these behaviors' own fields, and together named them all.
    bool onlyBehaviors(const IdSet& ids) const
    {
        // Gathers the ids of all notices, since one change may tell of its behaviors in several
        // steps. For notices of {mail} and then {chat} the union equals {mail, chat}. One notice
        // marked whole fails the check, and so does having had none.
        IdSet named;
        for (const ProjectsChange& notice : notices) {
            if (notice.whole)
                return false;
            named.unite(notice.behaviors);
        }
        return !notices.isEmpty() && named == ids;
    }
    // The context of the connection: when it is destroyed along with this object, the model stops
    // calling the lambda.
    QObject scope;
    QList<ProjectsChange> notices;
};

// Both functions are given the fixture when the test runs, because its ids are made anew in each
// SetUp and cannot be written into a case beforehand.
struct NoticeCase {
    const char* label;
    std::function<void(AppModel&, const Projects&)> change;
    // The behaviors a change of their own fields names; none for a change that moves them.
    std::function<IdSet(const Projects&)> named;
};

class ProjectsNotices : public Projects, public ::testing::WithParamInterface<NoticeCase> { };

// A change of one behavior's own fields names that behavior and keeps where every behavior stands,
// so observers of other behaviors, and the index of where they stand, are left alone; only a change
// that moves behaviors or projects, or changes a project, has them take everything anew.
TEST_P(ProjectsNotices, NameWhatTheyTouched)
{
    // Makes the change while listening, checks the kind of notice, then looks up each behavior
    // again to see that the model still finds it.
    const NoticeCase& c = GetParam();
    Told told(*model);
    c.change(*model, *this);
    ASSERT_FALSE(told.notices.isEmpty());
    const IdSet named = c.named(*this);
    // An empty set stands for a change that moves things. It must come as a single notice marked
    // whole, whereas a change of fields may take several.
    if (named.isEmpty()) {
        ASSERT_EQ(told.notices.size(), 1);
        EXPECT_TRUE(told.notices.first().whole);
    } else {
        EXPECT_TRUE(told.onlyBehaviors(named));
    }
    // Whatever was kept, each behavior is found where it now stands.
    for (qsizetype p = 0; p < model->projects().size(); ++p) {
        for (const Behavior& behavior : model->projects().at(p).behaviors) {
            EXPECT_EQ(model->behavior(behavior.id), behavior);
            // Compares addresses: the answer has to be the very project in the model's list and
            // not an equal one.
            EXPECT_EQ(model->projectHolding(behavior.id), &model->projects().at(p));
        }
    }
}

// The empty set that the test reads as "everything is to be taken anew".
const IdSet moved;

// The first four cases change fields within behaviors and expect their ids. The others change an
// id, the lists, or a project's own state, and expect one whole notice.
INSTANTIATE_TEST_SUITE_P(AppModel, ProjectsNotices,
    ::testing::Values(NoticeCase { "lineMerged",
                          [](AppModel& m, const Projects& f) {
                              m.updateBehavior(f.mail.id, [](Behavior& b) {
                                  b.record.lines.append(Line { QUuid::createUuid(), QStringLiteral("Jonas"),
                                      QStringLiteral("German"), QStringLiteral("Hallo"),
                                      QStringLiteral("Hello"), std::nullopt,
                                      QDateTime::currentDateTimeUtc() });
                              });
                          },
                          [](const Projects& f) { return IdSet { f.mail.id }; } },
        NoticeCase { "watchingSwitched",
            [](AppModel& m, const Projects& f) { m.setWatching(f.chat.id, true); },
            [](const Projects& f) { return IdSet { f.chat.id }; } },
        NoticeCase { "manyUpdated",
            [](AppModel& m, const Projects& f) {
                // The two behaviors stand in different projects, so a single call has to reach
                // across both and name both.
                m.updateBehaviors(
                    { f.inbox.id, f.chat.id }, [](Behavior& b) { b.instructions = QStringLiteral("x"); });
            },
            [](const Projects& f) {
                return IdSet { f.inbox.id, f.chat.id };
            } },
        // The readers of the old name carry the new one in their instructions.
        NoticeCase { "behaviorRenamed",
            [](AppModel& m, const Projects& f) {
                // Has to come before the rename, so that there is a reader to carry the new name
                // into. Chat lives in Home and therefore needs the three-part form to reach Mail
                // in Work.
                m.updateBehavior(f.chat.id,
                    [](Behavior& b) { b.instructions = QStringLiteral("Read {{Work}}.{{Mail}}.{{new}}"); });
                m.renameBehavior(f.mail.id, QStringLiteral("Post"));
            },
            [](const Projects& f) {
                return IdSet { f.mail.id, f.chat.id };
            } },
        NoticeCase { "idChanged",
            [](AppModel& m, const Projects& f) {
                // Lookups go by id, so a new id counts as a move although the behavior keeps its
                // place in the list. The loop at the end of the test then has to find it under the
                // new id.
                m.updateBehavior(f.inbox.id, [](Behavior& b) { b.id = QUuid::createUuid(); });
            },
            [](const Projects&) { return moved; } },
        NoticeCase { "behaviorAdded",
            [](AppModel& m, const Projects& f) {
                m.addBehavior(behaviorNamed(QStringLiteral("New")), f.work.id);
            },
            [](const Projects&) { return moved; } },
        NoticeCase { "behaviorRemoved", [](AppModel& m, const Projects& f) { m.removeBehavior(f.inbox.id); },
            [](const Projects&) { return moved; } },
        NoticeCase { "projectRemoved", [](AppModel& m, const Projects& f) { m.removeProject(f.work.id); },
            [](const Projects&) { return moved; } },
        NoticeCase { "projectAdded", [](AppModel& m, const Projects&) { m.addProject(); },
            [](const Projects&) { return moved; } },
        NoticeCase { "projectOpened", [](AppModel& m, const Projects& f) { m.toggleOpen(f.home.id); },
            [](const Projects&) { return moved; } }),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace tovanel
