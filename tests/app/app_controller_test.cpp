/*
 * Drives a real AppController over a store in a temporary folder and checks what it asks, tells,
 * saves and shows. Its questions, notices and requests to show the main window end in the
 * fixture's lists and counter, so a test scripts its answers first, calls the controller or clicks
 * a widget, and then reads the model, the store and those lists. Records are saved and read back
 * through the same store, with a flush between changing them and looking. Tests that start an
 * exploration also end it, by stopping it or closing its window. The last tests check the main
 * window's width arithmetic on plain numbers, then on a window.
 */
#include "app/app_controller.h"
#include "app/main_window_controller.h"
#include "app/status_item_controller.h"
#include "exploring/exploration.h"
#include "exploring/records.h"
#include "fake_acting.h"
#include "fake_clock.h"
#include "model/app_model.h"
#include "no_model.h"
#include "platform/session.h"
#include "run_on_loop.h"
#include "store/debug_log.h"
#include "store/store.h"
#include "store/symmetric_key.h"
#include "ui/controls/off_on.h"
#include "ui/exploring/explore_view.h"
#include "ui/exploring/explore_window_controller.h"
#include "ui/main/main_view.h"
#include "ui/settings/compute_view.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// A controller over a real store in a fresh folder; every question is recorded and answered from
// a script (No when the script has run out).
class ControllerTest : public ::testing::Test {
protected:
    ControllerTest()
    {
        AppController::Parts parts;
        // The store has to be set before the model, which is built from its raw pointer. Moving
        // the parts into the controller hands over ownership without moving the store itself, so
        // that pointer stays good.
        parts.store = std::make_unique<Store>(folder.path(), *SymmetricKey::random(), clock);
        parts.model = std::make_unique<AppModel>(parts.store.get());
        controller = std::make_unique<AppController>(
            std::move(parts),
            [this](const Question& question) {
                // The question is kept before it is answered, so a test can read it whichever way
                // the answer went.
                asked.append(question);
                // Answers are used up from the front, one for each question. The empty check must
                // come first, since takeFirst needs a list with something in it.
                return answers.isEmpty() ? false : answers.takeFirst();
            },
            [this](const Notice& notice) { told.append(notice); });
        // Counted instead of carried out, so tests can tell how often the controller wanted its
        // main window in front.
        controller->showMainWindow = [this] { ++shown; };
        controller->engine().setAsk(testing::noModel());
    }

    AppModel& model() { return controller->model(); }

    // Makes a project with the given number of behaviors, each under a fresh id. Names count from
    // 1 while the list counts from 0, so behaviors[1] is "Reader 2".
    Project projectWith(int behaviors, const QString& name = QStringLiteral("Chats"))
    {
        Project project = model().addProject();
        model().rename(project.id, name);
        for (int i = 0; i < behaviors; ++i) {
            Behavior behavior;
            behavior.id = QUuid::createUuid();
            behavior.name = QStringLiteral("Reader %1").arg(i + 1);
            model().addBehavior(behavior, project.id);
        }
        // Read again from the model because the copy that addProject returned was taken before the
        // rename and the added behaviors. What the caller gets is a copy too: later changes to the
        // model do not show in it, but its ids still find the behaviors.
        return *model().project(project.id);
    }

    // Members are destroyed in reverse order, so the controller, with the store it owns, goes
    // before the clock and before the folder its files lie in.
    QTemporaryDir folder;
    FakeClock clock;
    std::unique_ptr<AppController> controller;
    QList<Question> asked;
    QList<bool> answers;
    QList<Notice> told;
    int shown = 0;
};

// ---- A session that keeps other programs' windows away ----------------------------------------

// The session is read once, when the process starts: this runs in a process of its own, started
// as in a Wayland session (test_app_wayland_session), and is passed over in any other. A new
// behavior there cannot have its area drawn: the notice says so and what Tovanel needs instead,
// and there is no second button, since no settings pane on Linux would grant anything.
TEST_F(ControllerTest, AWaylandSessionSaysWhatSnapshotsNeedAndOffersNothingThatDoesNothing)
{
    if (!waylandSession())
        GTEST_SKIP() << "runs in a process started as in a Wayland session";
    int hidden = 0;
    // Set before the call so that hiding the window, even for a moment, would be counted.
    controller->hideMainWindow = [&hidden] { ++hidden; };
    controller->addBehavior(BehaviorKind::identification, projectWith(0));

    // Nothing was begun that would have to be undone: there is no picker and the main window
    // stayed where it was. The message came as a notice, not as a question waiting for an answer.
    EXPECT_EQ(controller->picker(), nullptr);
    EXPECT_EQ(hidden, 0);
    EXPECT_TRUE(asked.isEmpty());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].message, QStringLiteral("Tovanel cannot take snapshots in this session"));
    EXPECT_EQ(told[0].informative, sessionWithholdsWindows().value_or(QString()));
    EXPECT_TRUE(told[0].informative.contains(QStringLiteral("X11")));
    EXPECT_TRUE(told[0].button.isEmpty());
}

// ---- Keys and the debug log ---------------------------------------------------------------------

TEST_F(ControllerTest, DebugLogNeverWritesAProviderKeyEvenWhenAServerEchoesIt)
{
    const QString key = QStringLiteral("sk-echoed-4f9a7c21d3");
    // The log is not handed the key directly anywhere in this test. The settings are the one place
    // it is put, and that must happen before the line is written.
    model().changeSettings([&key](Settings& settings) {
        Provider cloud;
        cloud.id = QUuid::createUuid();
        cloud.name = QStringLiteral("Cloud");
        cloud.key = key;
        settings.providers.append(cloud);
    });
    QTemporaryDir data;
    DebugLog::instance().set(true, data.path());
    DebugLog::instance().line(QStringLiteral("HTTP 401: invalid key ") + key);
    // Switched off before the file is read, and because the log is one instance for the whole
    // process: left on, it would go on writing to this test's temporary folder during later tests.
    DebugLog::instance().set(false, data.path());

    QFile trace(data.path() + QStringLiteral("/debug/trace.log"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QByteArray written = trace.readAll();
    // Shows that the line reached the file at all. Without this check an empty log would pass the
    // next one.
    EXPECT_TRUE(written.contains("HTTP 401: invalid key"));
    EXPECT_FALSE(written.contains(key.toUtf8()));
}

// ---- Opening the settings page ------------------------------------------------------------------

struct ReturnCase {
    // Becomes the end of the test's name, so it must be unique among the cases and hold letters,
    // digits or underscores only, as GoogleTest demands.
    const char* name;
    Route from;
    bool draftOpen;
    // Empty: the way back is the page the settings were opened from.
    std::optional<Route> expected;
};

// ControllerTest already derives from ::testing::Test, so the parameter comes through
// WithParamInterface. TestWithParam would bring in a second Test base.
class OpenSettingsTest : public ControllerTest, public ::testing::WithParamInterface<ReturnCase> { };

TEST_P(OpenSettingsTest, RemembersTheWayBack)
{
    const ReturnCase& c = GetParam();
    if (c.draftOpen) {
        BehaviorDraft draft;
        // Deliberately not the id of the behavior in the route: what keeps the form as the way
        // back is that a draft is open, whichever behavior it belongs to.
        draft.id = QUuid::createUuid();
        model().setBehaviorDraft(draft);
    }
    model().setRoute(c.from);
    controller->openSettings();
    EXPECT_EQ(model().route(), Route::settings());
    // With no expected route the way back must equal the starting page. For "formWithoutDraft" it
    // is the behaviors page instead, since the form has no draft to show on return.
    EXPECT_EQ(model().settingsReturn(), c.expected.value_or(c.from));
    EXPECT_EQ(shown, 1);
}

// Shared by both form cases. No project in these tests holds a behavior with this id, so the way
// back does not depend on the behavior being found.
const QUuid someBehavior = QUuid::createUuid();

INSTANTIATE_TEST_SUITE_P(Routes, OpenSettingsTest,
    ::testing::Values(ReturnCase { "training", Route::training(), false, std::nullopt },
        ReturnCase { "schedule", Route::schedule(), false, std::nullopt },
        ReturnCase { "behaviors", Route::behaviors(), false, Route::behaviors() },
        ReturnCase { "draftPage", Route::behaviorSettings(someBehavior), true, std::nullopt },
        ReturnCase { "formWithoutDraft", Route::behaviorSettings(someBehavior), false, Route::behaviors() }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, OpenSettingsWhileShownOnlyShowsTheWindow)
{
    model().setRoute(Route::training());
    controller->openSettings();
    // A value that opening the settings from the training page could not have produced. If the
    // second call recorded the way back again, it would be overwritten and the check below would
    // fail.
    model().setSettingsReturn(Route::schedule());
    controller->openSettings();
    EXPECT_EQ(model().route(), Route::settings());
    EXPECT_EQ(model().settingsReturn(), Route::schedule());
    EXPECT_EQ(shown, 2);
}

TEST_F(ControllerTest, TheSettingsPageShowsTheModelServersAndLeavesThemAgain)
{
    MainView view(controller.get());
    controller->openSettings();
    // The view was built before the route changed, so this also shows that it follows the model.
    // The page is asked for anew each time because a route change may replace it.
    ASSERT_NE(view.page()->findChild<ComputeView*>(), nullptr);
    model().setRoute(Route::behaviors());
    EXPECT_EQ(view.page()->findChild<ComputeView*>(), nullptr);
}

// ---- Removing ----------------------------------------------------------------------------------

TEST_F(ControllerTest, RemovingAnEmptyProjectAsksPlainlyAndNoKeepsIt)
{
    const Project project = projectWith(0);
    // No answer was scripted, so the question gets No.
    controller->confirmRemove(project);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].message, QStringLiteral("Remove Chats?"));
    // An empty project has learned nothing, so the question carries no second sentence. Compare
    // the project with three behaviors below.
    EXPECT_FALSE(asked[0].informative.has_value());
    EXPECT_EQ(asked[0].harmless, QStringLiteral("No"));
    EXPECT_EQ(asked[0].change, QStringLiteral("Yes"));
    EXPECT_TRUE(model().project(project.id).has_value());
}

TEST_F(ControllerTest, RemovingAProjectWithBehaviorsCountsThem)
{
    const Project project = projectWith(3);
    answers = { true };
    controller->confirmRemove(project);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].message, QStringLiteral("Remove Chats and its 3 behaviors?"));
    EXPECT_EQ(asked[0].informative, QStringLiteral("Everything they have learned is removed."));
    EXPECT_FALSE(model().project(project.id).has_value());
    EXPECT_TRUE(model().allBehaviors().isEmpty());
}

TEST_F(ControllerTest, RemovingWithoutRecordsWritesNoRecordsDocument)
{
    const Project project = projectWith(2);
    answers = { true };
    controller->confirmRemove(project);
    // Writes out whatever is still pending. Without it a missing file could just mean that the
    // write had not happened yet.
    controller->store()->flush();
    EXPECT_FALSE(QFile::exists(controller->store()->documentPath(Records::document)));
}

TEST_F(ControllerTest, RemovingDropsTheRecordsOfEveryLevelGone)
{
    const Project project = projectWith(1);
    const Project other = projectWith(1, QStringLiteral("Games"));
    // Both projects have a record named "plan", so removal must go by the level's key and not by
    // the record's name. Of the three entries, the removed project's and its behavior's must go
    // and the other project's must stay.
    QMap<QString, QList<RecordFile>> kept {
        { ExploreLevel::behavior(project.behaviors[0].id).key(), { { "notes", "a" } } },
        { ExploreLevel::project(project.id).key(), { { "plan", "b" } } },
        { ExploreLevel::project(other.id).key(), { { "plan", "c" } } },
    };
    controller->store()->save(Records::document, kept);
    controller->store()->flush();
    answers = { true };
    controller->confirmRemove(project);
    controller->store()->flush();
    // The second argument is the value to fall back on, here an empty map. Losing the whole
    // document would therefore show as no keys and fail the comparison below.
    const auto stored = controller->store()->load(Records::document, QMap<QString, QList<RecordFile>>());
    EXPECT_EQ(stored.keys(), QStringList { ExploreLevel::project(other.id).key() });
}

TEST_F(ControllerTest, RemovingTheDraftedBehaviorClosesTheDraft)
{
    const Project project = projectWith(2);
    BehaviorDraft draft;
    draft.id = project.behaviors[0].id;
    model().setBehaviorDraft(draft);
    model().setRoute(Route::behaviorSettings(draft.id));

    answers = { true };
    // Removing the neighbour first shows that the draft is closed by its own behavior's removal
    // and not by just any. "Reader 2" goes while the draft and its page, which belong to "Reader
    // 1", stay.
    controller->confirmRemove(project.behaviors[1]);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].message, QStringLiteral("Remove Reader 2?"));
    EXPECT_EQ(asked[0].informative, QStringLiteral("Everything it has learned is removed."));
    EXPECT_TRUE(model().behaviorDraft().has_value());
    EXPECT_EQ(model().route(), Route::behaviorSettings(draft.id));

    // The first Yes was used up, so the second removal needs its own.
    answers = { true };
    controller->confirmRemove(project.behaviors[0]);
    EXPECT_FALSE(model().behaviorDraft().has_value());
    EXPECT_EQ(model().route(), Route::behaviors());
    EXPECT_TRUE(model().allBehaviors().isEmpty());
}

TEST_F(ControllerTest, AnsweringNoKeepsTheBehavior)
{
    const Project project = projectWith(1);
    controller->confirmRemove(project.behaviors[0]);
    EXPECT_EQ(model().allBehaviors().size(), 1);
}

// ---- Exploring ---------------------------------------------------------------------------------

TEST_F(ControllerTest, ExploringTheSameLevelOnlyBringsItForward)
{
    const Project project = projectWith(0);
    controller->explore(ExploreLevel::project(project.id));
    Exploration* running = controller->exploration();
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(model().exploring(), QStringLiteral("Chats"));

    controller->explore(ExploreLevel::project(project.id));
    EXPECT_TRUE(asked.isEmpty());
    // The same pointer means that the running exploration was kept, not ended and started again.
    EXPECT_EQ(controller->exploration(), running);
    controller->stopExploring();
}

TEST_F(ControllerTest, ExploringAnotherLevelAsksFirst)
{
    const Project project = projectWith(0);
    controller->explore(ExploreLevel::project(project.id));
    Exploration* running = controller->exploration();

    // Answered No because the script is empty, so the running exploration must survive the
    // question.
    controller->explore(ExploreLevel::system());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].message,
        QStringLiteral("An exploration of Chats is running. Stop it and explore Tovanel instead?"));
    EXPECT_EQ(controller->exploration(), running);

    answers = { true };
    controller->explore(ExploreLevel::system());
    ASSERT_NE(controller->exploration(), nullptr);
    // Checked by level and not against the old pointer: the earlier exploration may be gone by
    // now, and a new object could lie at the same address.
    EXPECT_EQ(controller->exploration()->level(), ExploreLevel::system());
    EXPECT_EQ(model().exploring(), QStringLiteral("Tovanel"));
    controller->stopExploring();
    EXPECT_FALSE(model().exploring().has_value());
}

TEST_F(ControllerTest, ClosingTheExploringWindowEndsThatExploration)
{
    controller->explore(ExploreLevel::system());
    controller->exploreWindow()->window()->close();
    // Checked straight after close, with no turn of the event loop: the exploration ends with the
    // window. The window's controller may go later, which is why other tests spin until it is
    // null.
    EXPECT_EQ(controller->exploration(), nullptr);
    EXPECT_FALSE(model().exploring().has_value());
}

TEST_F(ControllerTest, ExploringMayNotSwitchActOnWhereActingIsWithheld)
{
    FakeInput input;
    input.withheldReason = QStringLiteral("This desktop session does not let programs act.");
    controller->engine().hands().setDesktop({ nullptr, nullptr, &input, nullptr });
    controller->explore(ExploreLevel::system());
    controller->exploration()->setAct(true);

    EXPECT_FALSE(controller->exploration()->act());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].message, QStringLiteral("Tovanel cannot act in this session"));
    EXPECT_EQ(told[0].informative, *input.withheldReason);
    // Looks for the key itself, because value() would give a default entry for a missing one and
    // hide the difference. A refused switch must leave no trace in the settings.
    EXPECT_FALSE(model().settings().exploring.contains(QStringLiteral("system")));

    // The hands were given a pointer to this input, so clearing the reason here is enough for the
    // next attempt to succeed. The desktop need not be set again.
    input.withheldReason.reset();
    controller->exploration()->setAct(true);
    EXPECT_TRUE(controller->exploration()->act());
    EXPECT_TRUE(model().settings().exploring.value(QStringLiteral("system")).act);

    // Stopping all acting switches exploring's Act off too, and the level remembers it.
    controller->stopActing();
    EXPECT_FALSE(controller->exploration()->act());
    EXPECT_FALSE(model().settings().exploring.value(QStringLiteral("system")).act);
    controller->stopExploring();
}

TEST_F(ControllerTest, TheExploringWindowShowsTheExplorationAndItsStopButtonEndsIt)
{
    const Project project = projectWith(0);
    controller->explore(ExploreLevel::project(project.id));
    ExploreWindowController* window = controller->exploreWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->window()->windowTitle(), QStringLiteral("Exploring Chats"));
    EXPECT_EQ(window->window()->minimumSize(), QSize(760, 480));
    // A rename shows in the view at once; the title keeps the name it was made with.
    model().rename(project.id, QStringLiteral("Talks"));
    EXPECT_EQ(window->view()->levelName()->text(), QStringLiteral("Talks"));
    EXPECT_EQ(window->window()->windowTitle(), QStringLiteral("Exploring Chats"));

    QTest::mouseClick(window->view()->stopButton(), Qt::LeftButton);
    // The window's controller goes away from the event loop, after the click has been handled, so
    // the loop has to run until then. The local window pointer must not be used from here on.
    testing::spinUntil([&] { return controller->exploreWindow() == nullptr; });
    EXPECT_EQ(controller->exploration(), nullptr);
    EXPECT_FALSE(model().exploring().has_value());
}

TEST_F(ControllerTest, TheNextExploringWindowOpensWhereTheLastWasLeft)
{
    controller->explore(ExploreLevel::system());
    QWidget* first = controller->exploreWindow()->window();
    EXPECT_EQ(first->size(), QSize(1000, 680));
    first->setGeometry(QRect(40, 50, 820, 600));
    // Read back rather than assumed, in case the window did not take exactly the size asked for.
    // 820 by 600 lies above the minimum of 760 by 480, so the minimum does not interfere.
    const QSize left = first->size();
    first->close();
    // The old window's controller must be gone first, so that the next exploration makes a window
    // of its own and its size has to come from what was remembered.
    testing::spinUntil([&] { return controller->exploreWindow() == nullptr; });

    controller->explore(ExploreLevel::system());
    EXPECT_EQ(controller->exploreWindow()->window()->size(), left);
    controller->stopExploring();
}

TEST_F(ControllerTest, TheExploringWindowsActSwitchStaysOffWhereActingIsWithheld)
{
    FakeInput input;
    input.withheldReason = QStringLiteral("This desktop session does not let programs act.");
    controller->engine().hands().setDesktop({ nullptr, nullptr, &input, nullptr });
    controller->explore(ExploreLevel::system());
    OffOn* act = controller->exploreWindow()->view()->actSwitch();
    // Goes through the switch the user sees, not through setAct. A click flips the control by
    // itself, so it has to be set back when acting is refused, or it would show On while the
    // exploration's Act is off.
    QTest::mouseClick(act->onHalf(), Qt::LeftButton);
    EXPECT_FALSE(act->isOn());
    EXPECT_FALSE(controller->exploration()->act());
    EXPECT_EQ(told.size(), 1);
    controller->stopExploring();
}

TEST_F(ControllerTest, SavingTheSameInstructionsChangesNothing)
{
    const Project project = projectWith(1);
    model().updateBehavior(
        project.behaviors[0].id, [](Behavior& b) { b.instructions = QStringLiteral("Read it"); });
    // Made after the instructions were first set, so that change is not counted and the count
    // starts at zero.
    QSignalSpy changed(&model(), &AppModel::projectsChanged);
    controller->saveInstructions(project.behaviors[0].id, QStringLiteral("Read it"));
    EXPECT_EQ(changed.count(), 0);
    controller->saveInstructions(project.behaviors[0].id, QStringLiteral("Read it all"));
    EXPECT_EQ(model().behavior(project.behaviors[0].id)->instructions, QStringLiteral("Read it all"));
}

// ---- Acting row and tray tooltip -----------------------------------------------------------------

TEST_F(ControllerTest, ActingRowFollowsStopAndResume)
{
    // Resuming needs a desktop that lets this program act.
    FakeInput input;
    controller->engine().hands().setDesktop({ nullptr, nullptr, &input, nullptr });
    const Project project = projectWith(1);
    const QUuid id = project.behaviors[0].id;
    model().updateBehavior(id, [](Behavior& b) {
        b.kind = BehaviorKind::identification;
        b.watching = true;
        b.act = true;
    });
    AppController::ActingItem row = controller->actingMenuItem();
    EXPECT_EQ(row.title, QStringLiteral("Stop acting"));
    EXPECT_TRUE(row.enabled);
    row.action();
    EXPECT_FALSE(model().behavior(id)->act);

    // Fetched again because a row is a snapshot: its title and action belong to the moment it was
    // made. Once the one acting behavior is stopped, the same menu place offers to resume it.
    row = controller->actingMenuItem();
    EXPECT_EQ(row.title, QStringLiteral("Resume acting"));
    row.action();
    EXPECT_TRUE(model().behavior(id)->act);
}

TEST_F(ControllerTest, NothingToStopOrResumeDisablesTheRow)
{
    // The fixture starts without behaviors, so there is nothing to stop and nothing to bring back.
    // The row keeps its "Stop acting" title and is merely disabled.
    const AppController::ActingItem row = controller->actingMenuItem();
    EXPECT_EQ(row.title, QStringLiteral("Stop acting"));
    EXPECT_FALSE(row.enabled);
}

TEST_F(ControllerTest, TooltipCountsWatchingAndActing)
{
    EXPECT_EQ(StatusItemController::counts(model()), QStringLiteral("Tovanel — Nothing watching"));
    const Project project = projectWith(3);
    // Loops over the copied project while changing the model by id, so the updates cannot disturb
    // the list being walked.
    for (const Behavior& b : project.behaviors)
        model().updateBehavior(b.id, [](Behavior& x) { x.watching = true; });
    model().updateBehavior(project.behaviors[2].id, [](Behavior& x) { x.watching = false; });
    EXPECT_EQ(StatusItemController::counts(model()), QStringLiteral("Tovanel — 2 watching"));
    model().updateBehavior(project.behaviors[2].id, [](Behavior& x) {
        x.watching = true;
        x.kind = BehaviorKind::identification;
        x.act = true;
    });
    // An acting behavior counts in both numbers: all three watch and the third also acts. With
    // none acting, as above, that part of the text is left out altogether.
    EXPECT_EQ(StatusItemController::counts(model()), QStringLiteral("Tovanel — 3 watching · 1 acting"));
}

TEST_F(ControllerTest, TrayMenuRowsInOrder)
{
    StatusItemController item(controller.get(), [] {});
    item.menuNeedsUpdate();
    QStringList titles;
    for (QAction* action : item.menu()->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    // "Stop acting" is listed although nothing acts here: a row that can do nothing is disabled,
    // not removed, so the order of the menu does not change.
    EXPECT_EQ(titles,
        (QStringList {
            "Open Tovanel", "Settings", "Traffic", "Stop acting", "-", "Check for Updates…", "-", "Exit" }));
}

// ---- Fitting the main window -------------------------------------------------------------------

struct WidthCase {
    bool columnOpen;
    // A fraction, unlike the window's width in whole pixels: 600.2 with the column closed has to
    // come out as the whole number 948.
    double buttons;
    int expected;
};

class FitWidthTest : public ::testing::TestWithParam<WidthCase> { };

TEST_P(FitWidthTest, MinimumWidth)
{
    EXPECT_EQ(
        MainWindowController::minimumWidth(GetParam().columnOpen, GetParam().buttons), GetParam().expected);
}

// Narrow buttons meet a floor: with the column closed, widths of 0 and 400 both give 820. With it
// open, 600 gives 1188, which is 588 more than the buttons, while 400 gives 1100 and not 988, so a
// higher floor holds there.
INSTANTIATE_TEST_SUITE_P(Widths, FitWidthTest,
    ::testing::Values(WidthCase { false, 400, 820 }, WidthCase { true, 400, 1100 },
        WidthCase { true, 600, 1188 }, WidthCase { false, 0, 820 }, WidthCase { false, 600.2, 948 }));

TEST(WidenedTest, KeepsOriginWhenThereIsRoom)
{
    // The left edge can stay: 100 + 1188 = 1288, which is still within the 1920 of the screen.
    EXPECT_EQ(MainWindowController::widened(QRect(100, 50, 900, 600), 1188, QRect(0, 0, 1920, 1080)),
        QRect(100, 50, 1188, 600));
}

TEST(WidenedTest, GrowsLeftAtTheRightEdge)
{
    // Kept at 1500, the window would reach 2688. It is moved left until its right edge meets the
    // screen's: 1920 - 1188 = 732.
    EXPECT_EQ(MainWindowController::widened(QRect(1500, 50, 400, 600), 1188, QRect(0, 0, 1920, 1080)),
        QRect(732, 50, 1188, 600));
}

TEST(WidenedTest, NeverPastTheLeftEdge)
{
    // The screen runs from 100 to 1100, so lining up the right edges would put the origin at 1100
    // - 1188 = -88. The left edge wins and the origin stops at 100. The width is not cut down, so
    // the window reaches 188 past the right edge.
    EXPECT_EQ(MainWindowController::widened(QRect(1500, 50, 400, 600), 1188, QRect(100, 0, 1000, 1080)),
        QRect(100, 50, 1188, 600));
}

TEST_F(ControllerTest, FitWidensANarrowWindowAndGivesTheWidthBackOnlyWhenItWidenedIt)
{
    MainWindowController main(controller.get());
    main.window()->resize(900, 600);
    // 900 is below the 1188 needed, so the window grows, and the width it had must be remembered
    // for the fit that closes the column.
    main.fit(true, 600);
    EXPECT_EQ(main.window()->minimumWidth(), 1188);
    EXPECT_EQ(main.window()->width(), 1188);
    main.fit(false, 0);
    EXPECT_EQ(main.window()->minimumWidth(), 820);
    EXPECT_EQ(main.window()->width(), 900);

    // A width the user chose is theirs.
    main.window()->resize(1300, 600);
    // 1300 already exceeds 1188, so nothing is widened and there is nothing to give back. The
    // earlier 900 must not be used again, or the next fit would shrink a window the user had
    // sized.
    main.fit(true, 600);
    main.fit(false, 0);
    EXPECT_EQ(main.window()->width(), 1300);
}

} // namespace
} // namespace tovanel
