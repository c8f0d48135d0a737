#include "base/id_hash.h"
#include "model/app_model.h"

#include "model_fixture.h"
#include "text/l10n.h"
#include "translation/lines.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tovanel {
namespace {

using testing::behaviorNamed;
using testing::Disk;
using testing::PrintTo;
using testing::projectNamed;

const QStringList nothing;
const QStringList projectsOnly { QStringLiteral("projects") };
const QStringList settingsOnly { QStringLiteral("settings") };

// ---- Loading and names ----------------------------------------------------------------------

// Each list is one project: its name, then its behaviors' names.
using NameTree = QList<QStringList>;

QList<Project> projectsFrom(const NameTree& tree)
{
    QList<Project> projects;
    for (const QStringList& names : tree) {
        QList<Behavior> behaviors;
        for (qsizetype i = 1; i < names.size(); ++i)
            behaviors.append(behaviorNamed(names.at(i)));
        projects.append(projectNamed(names.first(), behaviors));
    }
    return projects;
}

NameTree namesOf(const QList<Project>& projects)
{
    NameTree tree;
    for (const Project& project : projects) {
        QStringList names { project.name };
        for (const Behavior& behavior : project.behaviors)
            names.append(behavior.name);
        tree.append(names);
    }
    return tree;
}

struct LoadCase {
    const char* label;
    NameTree stored;
    NameTree loaded;
    bool saved;
};

class LoadingNames : public ::testing::TestWithParam<LoadCase> { };

TEST_P(LoadingNames, NamesArePutRightAndSavedOnlyWhenOneChanged)
{
    const LoadCase& c = GetParam();
    Disk disk;
    const QList<Project> stored = projectsFrom(c.stored);
    disk.keep(stored);
    const auto model = disk.open();

    EXPECT_EQ(namesOf(model->projects()), c.loaded);
    ASSERT_EQ(model->projects().size(), stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(model->projects().at(i).id, stored.at(i).id);
        for (qsizetype b = 0; b < stored.at(i).behaviors.size(); ++b)
            EXPECT_EQ(model->projects().at(i).behaviors.at(b).id, stored.at(i).behaviors.at(b).id);
    }
    // "settings" is never written while the model is made.
    EXPECT_EQ(disk.written(), c.saved ? projectsOnly : nothing);
    if (c.saved) {
        EXPECT_EQ(disk.lastProjects(), model->projects());
    }
}

INSTANTIATE_TEST_SUITE_P(AppModel, LoadingNames,
    ::testing::Values(LoadCase { "projectsMadeUnique", { { "Work" }, { "work" }, { "" } },
                          { { "Work" }, { "work 2" }, { "Project" } }, true },
        LoadCase { "behaviorsMadeUnique", { { "P", "Chat", "Chat", "Chat 2" } },
            { { "P", "Chat", "Chat 2", "Chat 2 2" } }, true },
        LoadCase { "sameBehaviorNameInTwoProjects", { { "A", "Chat" }, { "B", "Chat" } },
            { { "A", "Chat" }, { "B", "Chat" } }, false },
        LoadCase { "emptyBehaviorName", { { "P", "" } }, { { "P", "Behavior" } }, true },
        LoadCase { "normalForm", { { " Work! ", "chat-reader" } }, { { "Work", "chat reader" } }, true },
        LoadCase { "nothingToPutRight", { { "Work", "Inbox", "Mail" }, { "Home" } },
            { { "Work", "Inbox", "Mail" }, { "Home" } }, false },
        LoadCase { "noProjects", {}, {}, false }),
    [](const auto& info) { return std::string(info.param.label); });

// Loading a large store puts names right on every start: when none needs it, the list read is
// kept as it is, shared rather than copied behavior by behavior.
TEST(AppModel, NamesThatNeedNothingLeaveTheListShared)
{
    const QList<Project> projects = projectsFrom({ { "Work", "Inbox", "Mail" }, { "Home", "Chat" } });
    const QList<Project> fixed = AppModel::fixingNames(projects);
    EXPECT_EQ(fixed, projects);
    EXPECT_EQ(fixed.constData(), projects.constData());

    // One name to put right changes that name alone.
    const QList<Project> clash = projectsFrom({ { "Work", "Inbox", "Inbox" }, { "Home", "Chat" } });
    const QList<Project> mended = AppModel::fixingNames(clash);
    EXPECT_EQ(namesOf(mended), (NameTree { { "Work", "Inbox", "Inbox 2" }, { "Home", "Chat" } }));
    EXPECT_EQ(mended.at(1).behaviors.constData(), clash.at(1).behaviors.constData());
}

TEST(AppModel, LoadsTheStoredSettings)
{
    Disk disk;
    Settings stored;
    stored.concurrentCloud = 9;
    stored.participantsOpen = true;
    disk.keep(stored);
    const auto model = disk.open();
    EXPECT_EQ(model->settings(), stored);
    EXPECT_EQ(disk.written(), nothing);
}

// Documents a newer version wrote: the store loads them with what this version does not know kept
// aside and listed for the debug log, and saves give it back untouched.
TEST(AppModel, DocumentsOfANewerVersionKeepWhatThisOneDoesNotKnow)
{
    Disk disk;
    const QByteArray settings = encodeJsonBytes(QJsonDocument::fromJson(R"({"mainLanguage":"English",
        "newerSwitch":[1,"two"],"providers":[{"id":"C2000000-0000-4000-8000-000000000002","name":"Gem",
        "address":"https://g.example.org","api":"gemini"}]})")
                                                    .object());
    const QByteArray projects = encodeJsonBytes(QJsonDocument::fromJson(R"([{"id":
        "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","name":"Home","colour":"teal","behaviors":[{"id":
        "0F0E0D0C-0B0A-4908-8706-050403020100","name":"Chat","kind":"narration","area":{}}]}])")
                                                    .array());
    disk.keepBytes(QStringLiteral("settings"), settings);
    disk.keepBytes(QStringLiteral("projects"), projects);
    const auto model = disk.open();
    EXPECT_TRUE(disk.store().setAside().isEmpty());
    EXPECT_EQ(disk.store().entriesSetAside(),
        (QStringList { "projects: [0].behaviors[0].kind: \"narration\" is not one of its words",
            "settings: providers[0].api: \"gemini\" is not one of its words" }));
    EXPECT_EQ(model->settings().providers.size(), 1);
    ASSERT_EQ(model->projects().size(), 1);
    EXPECT_TRUE(model->projects()[0].behaviors.isEmpty());

    model->updateSettings([](Settings& s) { s.keepAwake = true; });
    model->rename(model->projects()[0].id, QStringLiteral("House"));
    disk.written();
    const QJsonObject savedSettings
        = QJsonDocument::fromJson(disk.lastBytes(QStringLiteral("settings"))).object();
    const QJsonObject before = QJsonDocument::fromJson(settings).object();
    EXPECT_EQ(savedSettings.value("keepAwake"), true);
    EXPECT_EQ(savedSettings.value("newerSwitch"), before.value("newerSwitch"));
    EXPECT_EQ(savedSettings.value("providers").toArray().at(0), before.value("providers").toArray().at(0));
    const QJsonObject savedProject
        = QJsonDocument::fromJson(disk.lastBytes(QStringLiteral("projects"))).array().at(0).toObject();
    EXPECT_EQ(savedProject.value("name"), "House");
    EXPECT_EQ(savedProject.value("colour"), "teal");
    EXPECT_EQ(savedProject.value("behaviors"),
        QJsonDocument::fromJson(projects).array().at(0).toObject().value("behaviors"));
}

TEST(AppModel, WithoutAStoreStartsEmptyAndStillWorks)
{
    AppModel model(nullptr);
    EXPECT_TRUE(model.projects().isEmpty());
    EXPECT_EQ(model.settings(), Settings());
    EXPECT_FALSE(model.selectedBehavior());

    const Project added = model.addProject();
    ASSERT_TRUE(model.addBehavior(behaviorNamed(QStringLiteral("Inbox")), added.id));
    model.updateSettings([](Settings& settings) { settings.keepAwake = true; });
    EXPECT_TRUE(model.settings().keepAwake);
    ASSERT_EQ(model.allBehaviors().size(), 1);
    model.removeBehavior(model.allBehaviors().first().id);
    model.removeProject(added.id);
    EXPECT_TRUE(model.projects().isEmpty());
}

// ---- First selection ------------------------------------------------------------------------

struct SelectionCase {
    const char* label;
    // Per project: whether it is open and how many behaviors it has.
    QList<std::pair<bool, int>> projects;
    // The project whose first behavior is selected; -1 for none.
    int selected;
};

class FirstSelection : public ::testing::TestWithParam<SelectionCase> { };

TEST_P(FirstSelection, TheFirstOpenProjectDecidesAlone)
{
    const SelectionCase& c = GetParam();
    QList<Project> projects;
    for (const auto& [open, count] : c.projects) {
        QList<Behavior> behaviors;
        for (int i = 0; i < count; ++i)
            behaviors.append(behaviorNamed(QStringLiteral("B %1").arg(i)));
        projects.append(projectNamed(QStringLiteral("P %1").arg(projects.size()), behaviors, open));
    }
    Disk disk;
    disk.keep(projects);
    const auto model = disk.open();
    if (c.selected < 0)
        EXPECT_FALSE(model->selectedBehavior());
    else
        EXPECT_EQ(model->selectedBehavior(), projects.at(c.selected).behaviors.first().id);
}

INSTANTIATE_TEST_SUITE_P(AppModel, FirstSelection,
    ::testing::Values(SelectionCase { "firstOpenWithBehaviors", { { true, 2 }, { true, 1 } }, 0 },
        SelectionCase { "closedProjectsAreSkipped", { { false, 2 }, { true, 1 } }, 1 },
        SelectionCase { "firstOpenIsEmpty", { { true, 0 }, { true, 3 } }, -1 },
        SelectionCase { "nothingOpen", { { false, 1 }, { false, 1 } }, -1 },
        SelectionCase { "noProjects", {}, -1 }),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Observation ----------------------------------------------------------------------------

struct AssignCase {
    const char* label;
    void (AppModel::*signal)();
    // Assigns one value that differs from the field's start value.
    std::function<void(AppModel&)> assign;
    // How many times the observers are told when assign runs twice.
    int told;
};

class Assigning : public ::testing::TestWithParam<AssignCase> { };

TEST_P(Assigning, TellsObserversOnlyOfNews)
{
    const AssignCase& c = GetParam();
    AppModel model(nullptr);
    QSignalSpy spy(&model, c.signal);
    c.assign(model);
    c.assign(model);
    EXPECT_EQ(spy.count(), c.told);
}

const QUuid someId = QUuid::createUuid();

INSTANTIATE_TEST_SUITE_P(AppModel, Assigning,
    ::testing::Values(AssignCase { "route", &AppModel::routeChanged,
                          [](AppModel& m) { m.setRoute(Route::behaviorSettings(someId)); }, 1 },
        AssignCase { "settingsReturn", &AppModel::settingsReturnChanged,
            [](AppModel& m) { m.setSettingsReturn(Route::training()); }, 1 },
        AssignCase { "showOriginals", &AppModel::showOriginalsChanged,
            [](AppModel& m) { m.setShowOriginals(false); }, 1 },
        AssignCase { "settings", &AppModel::settingsChanged,
            [](AppModel& m) {
                Settings settings;
                settings.keepAwake = true;
                m.setSettings(settings);
            },
            1 },
        AssignCase { "stoppedActing", &AppModel::stoppedActingChanged,
            [](AppModel& m) { m.setStoppedActing({ someId }); }, 1 },
        AssignCase { "behaviorDraft", &AppModel::behaviorDraftChanged,
            [](AppModel& m) {
                BehaviorDraft draft;
                draft.id = someId;
                draft.name = QStringLiteral("Inbox");
                m.setBehaviorDraft(draft);
            },
            1 },
        AssignCase { "selectedBehavior", &AppModel::selectedBehaviorChanged,
            [](AppModel& m) { m.setSelectedBehavior(someId); }, 1 },
        AssignCase { "exploring", &AppModel::exploringChanged,
            [](AppModel& m) { m.setExploring(QStringLiteral("Work")); }, 1 },
        AssignCase { "renaming", &AppModel::renamingChanged, [](AppModel& m) { m.setRenaming(someId); }, 1 },
        AssignCase { "renamingBehavior", &AppModel::renamingBehaviorChanged,
            [](AppModel& m) { m.setRenamingBehavior(someId); }, 1 },
        AssignCase { "participantSearch", &AppModel::participantSearchChanged,
            [](AppModel& m) { m.setParticipantSearch(QStringLiteral("ann")); }, 1 },
        // No equality: every assignment is news, even the same value again.
        AssignCase { "newBehavior", &AppModel::newBehaviorChanged,
            [](AppModel& m) {
                NewBehavior made;
                made.project = someId;
                made.name = QStringLiteral("Inbox");
                m.setNewBehavior(made);
            },
            2 },
        AssignCase { "noNewBehaviorAgain", &AppModel::newBehaviorChanged,
            [](AppModel& m) { m.setNewBehavior(std::nullopt); }, 2 },
        AssignCase {
            "training", &AppModel::trainingChanged, [](AppModel& m) { m.setTraining(nullptr); }, 2 }),
    [](const auto& info) { return std::string(info.param.label); });

TEST(AppModel, ChangesInPlaceTellOnceEvenWhenNothingChanged)
{
    AppModel model(nullptr);
    QSignalSpy settings(&model, &AppModel::settingsChanged);
    QSignalSpy draft(&model, &AppModel::behaviorDraftChanged);
    QSignalSpy made(&model, &AppModel::newBehaviorChanged);

    model.changeSettings([](Settings&) {});
    EXPECT_EQ(settings.count(), 1);

    // Nothing to edit: nobody is told.
    model.changeBehaviorDraft([](BehaviorDraft& d) { d.name = QStringLiteral("x"); });
    model.changeNewBehavior([](NewBehavior& n) { n.name = QStringLiteral("x"); });
    EXPECT_EQ(draft.count(), 0);
    EXPECT_EQ(made.count(), 0);

    model.setBehaviorDraft(BehaviorDraft {});
    model.changeBehaviorDraft([](BehaviorDraft&) {});
    EXPECT_EQ(draft.count(), 2);
    model.changeBehaviorDraft([](BehaviorDraft& d) { d.minSeconds = 7; });
    EXPECT_EQ(draft.count(), 3);
    EXPECT_EQ(model.behaviorDraft()->minSeconds, 7);
}

// ---- Settings -------------------------------------------------------------------------------

TEST(AppModel, UpdateSettingsAlwaysSaves)
{
    Disk disk;
    const auto model = disk.open();
    QSignalSpy spy(model.get(), &AppModel::settingsChanged);

    model->updateSettings([](Settings&) {});
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(disk.written(), settingsOnly);

    model->updateSettings([](Settings& settings) { settings.concurrentLocal = 5; });
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(disk.written(), settingsOnly);
    EXPECT_EQ(disk.lastSettings().concurrentLocal, 5);
}

TEST(AppModel, AssigningSettingsSavesNothing)
{
    Disk disk;
    const auto model = disk.open();
    Settings changed = model->settings();
    changed.debugLogging = true;
    model->setSettings(changed);
    model->changeSettings([](Settings& settings) { settings.animateIcon = false; });
    EXPECT_EQ(disk.written(), nothing);
}

TEST(AppModel, SetMainLanguage)
{
    Disk disk;
    const auto model = disk.open();
    int rebuilt = 0;
    model->setOnLanguageChange([&rebuilt] { ++rebuilt; });
    QSignalSpy spy(model.get(), &AppModel::settingsChanged);

    model->setMainLanguage(QStringLiteral("English"));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(rebuilt, 0);
    EXPECT_EQ(disk.written(), nothing);

    model->setMainLanguage(QStringLiteral("German"));
    EXPECT_EQ(model->settings().mainLanguage, QStringLiteral("German"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(disk.written(), settingsOnly);
    EXPECT_EQ(disk.lastSettings().mainLanguage, QStringLiteral("German"));

    model->setMainLanguage(QStringLiteral("English"));
    L10n::use(QStringLiteral("English"));
}

// ---- Counts ---------------------------------------------------------------------------------

struct Watcher {
    BehaviorKind kind;
    bool watching;
    bool act;
    bool stopped;
};

struct CountCase {
    const char* label;
    QList<Watcher> behaviors;
    int watching;
    int acting;
    bool canResume;
};

class Counting : public ::testing::TestWithParam<CountCase> { };

TEST_P(Counting, CountsWalkEveryProject)
{
    const CountCase& c = GetParam();
    QList<Behavior> first;
    QList<Behavior> second;
    IdSet stopped;
    for (const Watcher& w : c.behaviors) {
        Behavior behavior = behaviorNamed(QStringLiteral("B %1").arg(first.size() + second.size()), w.kind);
        behavior.watching = w.watching;
        behavior.act = w.act;
        if (w.stopped)
            stopped.insert(behavior.id);
        // Spread over two projects, one of them closed: counts take every project.
        (first.size() <= second.size() ? first : second).append(behavior);
    }
    Disk disk;
    disk.keep(QList<Project> {
        projectNamed(QStringLiteral("A"), first), projectNamed(QStringLiteral("B"), second, false) });
    const auto model = disk.open();
    model->setStoppedActing(stopped);
    EXPECT_EQ(model->watchingCount(), c.watching);
    EXPECT_EQ(model->actingCount(), c.acting);
    EXPECT_EQ(model->canResumeActing(), c.canResume);
}

constexpr auto translation = BehaviorKind::translation;
constexpr auto identification = BehaviorKind::identification;

INSTANTIATE_TEST_SUITE_P(AppModel, Counting,
    ::testing::Values(CountCase { "nothing", {}, 0, 0, false },
        CountCase { "identificationActs",
            { { identification, true, true, false }, { identification, true, false, true } }, 2, 1, false },
        CountCase { "translationActDoesNotCount", { { translation, true, true, false } }, 1, 0, false },
        CountCase {
            "actWithoutWatchingDoesNotCount", { { identification, false, true, false } }, 0, 0, false },
        CountCase { "stoppedStillWatching",
            { { identification, true, false, true }, { translation, true, false, false } }, 2, 0, true },
        CountCase { "stoppedNoLongerWatching", { { identification, false, false, true } }, 0, 0, false }),
    [](const auto& info) { return std::string(info.param.label); });

// ---- One behavior ---------------------------------------------------------------------------

class BehaviorUpdates : public ::testing::Test {
protected:
    void SetUp() override
    {
        inbox = behaviorNamed(QStringLiteral("Inbox"), BehaviorKind::identification);
        inbox.area.basis = Area::Basis::window;
        inbox.area.rect = QRectF(10, 20, 300, 200);
        inbox.area.windowSize = QSizeF(800, 600);
        inbox.area.window = WindowRef { QStringLiteral("org.mail"), QStringLiteral("Mail"),
            QStringLiteral("Inbox"), std::nullopt };
        chat = behaviorNamed(QStringLiteral("Chat"));
        chat.record.lines = { line(QStringLiteral("a"), QStringLiteral("friends")),
            line(QStringLiteral("b"), {}), line(QStringLiteral("c"), QStringLiteral("work")),
            line(QStringLiteral("d"), QStringLiteral("friends")) };
        chat.record.participants = { participant(QStringLiteral("Ann")), participant(QStringLiteral("ann")),
            participant(QStringLiteral("Bo")), participant(QStringLiteral("Ann")) };
        chat.record.groups = { group(QStringLiteral("friends")), group(QStringLiteral("work")) };
        disk.keep(QList<Project> { projectNamed(QStringLiteral("Work"), { inbox, chat }) });
        model = disk.open();
        ASSERT_EQ(model->allBehaviors().size(), 2);
        // The window number is never stored: the engine finds it again after every start.
        model->updateBehavior(inbox.id, [](Behavior& b) { b.area.window->windowID = 41; });
        disk.written();
    }

    static Line line(const QString& text, std::optional<QString> group)
    {
        Line made;
        made.id = QUuid::createUuid();
        made.original = text;
        made.translation = text;
        made.group = std::move(group);
        made.time = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
        return made;
    }
    static Participant participant(const QString& name)
    {
        Participant made;
        made.name = name;
        return made;
    }
    static GroupRecord group(const QString& name)
    {
        GroupRecord made;
        made.name = name;
        return made;
    }

    Behavior current(const Behavior& which) const { return *model->behavior(which.id); }

    Disk disk;
    Behavior inbox;
    Behavior chat;
    std::unique_ptr<AppModel> model;
};

TEST_F(BehaviorUpdates, UnknownIdCallsNothingTellsNobodySavesNothing)
{
    QSignalSpy spy(model.get(), &AppModel::projectsChanged);
    bool called = false;
    model->updateBehavior(QUuid::createUuid(), [&called](Behavior&) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(disk.written(), nothing);
}

struct UpdateCase {
    const char* label;
    std::function<void(Behavior&)> change;
    bool saved;
};

class BehaviorUpdateSaves : public BehaviorUpdates, public ::testing::WithParamInterface<UpdateCase> { };

// An edit that leaves the behavior equal redraws nothing: a chat read again changes nothing.
TEST_P(BehaviorUpdateSaves, TellsWhenChangedAndSavesWhatIsStoredDifferently)
{
    const UpdateCase& c = GetParam();
    QSignalSpy spy(model.get(), &AppModel::projectsChanged);
    const Behavior before = current(inbox);
    Behavior expected = before;
    c.change(expected);

    model->updateBehavior(inbox.id, c.change);

    EXPECT_EQ(spy.count(), expected == before ? 0 : 1);
    EXPECT_EQ(current(inbox), expected);
    EXPECT_EQ(disk.written(), c.saved ? projectsOnly : nothing);
    if (c.saved) {
        EXPECT_EQ(disk.lastProjects().first().behaviors.first().name, expected.name);
    }
}

INSTANTIATE_TEST_SUITE_P(AppModel, BehaviorUpdateSaves,
    ::testing::Values(UpdateCase { "nothingChanged", [](Behavior&) {}, false },
        UpdateCase { "sameValueAgain", [](Behavior& b) { b.watching = false; }, false },
        UpdateCase { "watching", [](Behavior& b) { b.watching = true; }, true },
        UpdateCase { "name", [](Behavior& b) { b.name = QStringLiteral("Mail"); }, true },
        // The window's number is of this run only and never stored.
        UpdateCase { "windowNumberOnly", [](Behavior& b) { b.area.window->windowID = 77; }, false },
        UpdateCase { "windowNumberGone", [](Behavior& b) { b.area.window->windowID.reset(); }, false },
        UpdateCase { "windowProcessAndLifeOnly",
            [](Behavior& b) {
                b.area.window->windowPid = 5;
                b.area.window->windowLife = 9;
            },
            false },
        UpdateCase {
            "windowTitle", [](Behavior& b) { b.area.window->title = QStringLiteral("Sent"); }, true },
        UpdateCase { "windowNumberAndTitle",
            [](Behavior& b) {
                b.area.window->windowID = 77;
                b.area.window->title = QStringLiteral("Sent");
            },
            true },
        UpdateCase { "windowNumberAndInstructions",
            [](Behavior& b) {
                b.area.window->windowID = 77;
                b.instructions = QStringLiteral("Click {{ok}}");
            },
            true },
        UpdateCase { "rectangle", [](Behavior& b) { b.area.rect.setWidth(301); }, true },
        // The engine makes the empty form of blank instructions again at every start.
        UpdateCase { "emptyFormOfBlankInstructions",
            [](Behavior& b) { b.compiled = Compiled::empty(b.instructions); }, false },
        UpdateCase { "emptyFormAndWatching",
            [](Behavior& b) {
                b.compiled = Compiled::empty(b.instructions);
                b.watching = true;
            },
            true },
        UpdateCase { "emptyFormOfOtherInstructions",
            [](Behavior& b) { b.compiled = Compiled::empty(QStringLiteral("Click it")); }, true }),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(BehaviorUpdates, OnlyTheFirstBehaviorWithTheIdChanges)
{
    Disk twins;
    Behavior second = chat;
    second.name = QStringLiteral("Twin");
    twins.keep(QList<Project> {
        projectNamed(QStringLiteral("A"), { chat }), projectNamed(QStringLiteral("B"), { second }) });
    const auto twinModel = twins.open();
    twinModel->updateBehavior(chat.id, [](Behavior& b) { b.watching = true; });
    EXPECT_TRUE(twinModel->projects().at(0).behaviors.at(0).watching);
    EXPECT_FALSE(twinModel->projects().at(1).behaviors.at(0).watching);
}

TEST_F(BehaviorUpdates, TurningWatchingOffTurnsActOff)
{
    model->updateBehavior(inbox.id, [](Behavior& b) {
        b.watching = true;
        b.act = true;
    });
    model->setWatching(inbox.id, false);
    EXPECT_FALSE(current(inbox).watching);
    EXPECT_FALSE(current(inbox).act);

    model->setWatching(inbox.id, true);
    EXPECT_TRUE(current(inbox).watching);
    EXPECT_FALSE(current(inbox).act);
}

TEST_F(BehaviorUpdates, RemoveParticipantTakesTheExactNameAndKeepsLines)
{
    model->removeParticipant(QStringLiteral("Ann"), chat.id);
    const TranslationRecord record = current(chat).record;
    QStringList left;
    for (const Participant& p : record.participants)
        left.append(p.name);
    EXPECT_EQ(left, (QStringList { QStringLiteral("ann"), QStringLiteral("Bo") }));
    EXPECT_EQ(record.lines, chat.record.lines);
    EXPECT_EQ(disk.written(), projectsOnly);

    QSignalSpy spy(model.get(), &AppModel::projectsChanged);
    model->removeParticipant(QStringLiteral("Nobody"), chat.id);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(disk.written(), nothing);
}

TEST_F(BehaviorUpdates, DeleteGroupRemovesItsLinesAndKeepsTheRestInOrder)
{
    model->deleteGroup(QStringLiteral("friends"), chat.id);
    const TranslationRecord record = current(chat).record;
    ASSERT_EQ(record.groups.size(), 1);
    EXPECT_EQ(record.groups.first().name, QStringLiteral("work"));
    QStringList left;
    for (const Line& l : record.lines)
        left.append(l.original);
    EXPECT_EQ(left, (QStringList { QStringLiteral("b"), QStringLiteral("c") }));
    EXPECT_EQ(record.participants, chat.record.participants);
}

// A chat window that shows more messages of a group than the group keeps: the second reading of
// the same window leaves the behavior as it was, and nothing is written.
TEST_F(BehaviorUpdates, ReadingTheSameLongAnswerAgainSavesNothing)
{
    QList<ReadLine> answer;
    for (int i = 0; i < 45; ++i) {
        // Texts that no two of are alike.
        const QString text = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha1).toHex());
        answer.append(ReadLine {
            QStringLiteral("Ann"), QStringLiteral("English"), text, {}, {}, QStringLiteral("friends") });
    }
    const QString main = QStringLiteral("English");
    QDateTime now(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC);
    const auto read = [&] {
        model->updateBehavior(chat.id, [&](Behavior& b) { Lines::merge(answer, b.record, main, now); });
    };

    read();
    EXPECT_EQ(disk.written(), projectsOnly);
    const Behavior once = current(chat);
    now = now.addSecs(3);
    read();
    EXPECT_EQ(current(chat), once);
    EXPECT_EQ(disk.written(), nothing);
}

// ---- Ids as keys ---------------------------------------------------------------------------------

// Ids made by a script or a conversion differ in a few decimal digits. Qt's own hash of an id XORs
// its words and puts such ids into a few buckets, so each lookup of the model's and the engine's
// indexes would walk a long chain; the id keys spread them as they spread random ones.
TEST(IdKeys, IdsDifferingInAFewDigitsSpreadLikeRandomOnes)
{
    constexpr int count = 100'000;
    // The buckets of a hash of that many entries: how many of them the ids fall into.
    constexpr size_t buckets = size_t(1) << 17;
    const auto bucketsTaken = [](const QList<QUuid>& ids, auto hash) {
        std::vector<bool> taken(buckets, false);
        for (const QUuid& id : ids)
            taken[hash(id) & (buckets - 1)] = true;
        return std::count(taken.cbegin(), taken.cend(), true);
    };
    QList<QUuid> scripted;
    QList<QUuid> random;
    for (int i = 0; i < count; ++i) {
        scripted.append(
            QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QChar(u'0'))));
        random.append(QUuid::createUuid());
    }
    const size_t seed = 0x9e3779b97f4a7c15U;
    const auto ours = [seed](const QUuid& id) { return qHash(IdKey(id), seed); };
    const auto qts = [seed](const QUuid& id) { return ::qHash(id, seed); };
    const auto spread = bucketsTaken(random, ours);
    EXPECT_GE(bucketsTaken(scripted, ours), spread * 95 / 100);
    // What the keys are for: the words XOR-ed pile the same ids into a fraction of the buckets.
    EXPECT_LT(bucketsTaken(scripted, qts), spread / 2);

    // And the model finds each of them where it stands.
    Project project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Made");
    for (int i = 0; i < 2000; ++i) {
        Behavior behavior;
        behavior.id = scripted.at(i * 37);
        behavior.name = QStringLiteral("Chat %1").arg(i);
        project.behaviors.append(behavior);
    }
    testing::Disk disk;
    disk.keep(QList<Project> { project });
    const std::unique_ptr<AppModel> model = disk.open();
    for (int i = 0; i < 2000; ++i) {
        const std::optional<Behavior> found = model->behavior(scripted.at(i * 37));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->name, QStringLiteral("Chat %1").arg(i));
    }
    EXPECT_FALSE(model->behavior(scripted.at(1)));
}

} // namespace
} // namespace tovanel
