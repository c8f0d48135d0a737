/*
 * Builds the main window's views over one controller and its model, changes the model or the
 * recorded server state, and reads back what the widgets show. Changes to the route, the settings
 * or Compute are expected to show at once, so those tests compare texts, visibility and the
 * current page right after the setter. A change of language replaces widgets, so the language
 * tests call settle() first and then fetch the widgets again. The reach tests send real requests
 * to a local fake server, while the tests of the server hint put outcomes into Compute by hand.
 * Parts such as the status bar and the behavior pane are also built alone when the rest of the
 * window does not matter.
 */
#include "views_fixture.h"

#include "fake_model_server.h"
#include "run_on_loop.h"
#include "text/l10n.h"
#include "ui/behavior/behavior_settings_view.h"
#include "ui/behavior/schedule_view.h"
#include "ui/controls/plain_label.h"
#include "ui/main/behavior_pane.h"
#include "ui/main/main_view.h"
#include "ui/main/projects_list.h"
#include "ui/main/server_hint.h"
#include "ui/main/status_bar.h"
#include "ui/main/title_bar_trailing.h"
#include "ui/settings/compute_view.h"
#include "ui/theme.h"
#include "ui/traffic/traffic_window_controller.h"

#include <QAction>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace tovanel::testing {
namespace {

// ---- Pages --------------------------------------------------------------------------------------

TEST_F(ViewsTest, EachRouteShowsItsPageAndTheStatusBarStaysAtTheFoot)
{
    MainView view(controller.get());
    // The behaviors page is recognised as the parent of the projects list, here and wherever the
    // tests need to know that it is showing.
    EXPECT_EQ(view.page(), view.projectsList()->parentWidget());
    EXPECT_TRUE(view.placeholder().isEmpty());

    model().setRoute(Route::settings());
    // Settings is told by the ComputeView inside the page; the training check further down relies
    // on the same search finding nothing.
    ASSERT_NE(view.page()->findChild<ComputeView*>(), nullptr);

    // Without a behavior being made, or without a draft of a stored behavior, these pages are empty.
    model().setRoute(Route::schedule());
    EXPECT_EQ(view.page(), view.schedule());
    EXPECT_FALSE(view.schedule()->showing());
    // A fresh random id matches no stored behavior, so there can be no draft for it.
    model().setRoute(Route::behaviorSettings(QUuid::createUuid()));
    EXPECT_EQ(view.page(), view.behaviorSettings());
    EXPECT_FALSE(view.behaviorSettings()->showing());

    // Without a training the training page is empty: only the rule and the status bar remain.
    model().setRoute(Route::training());
    EXPECT_TRUE(view.placeholder().isEmpty());
    // The training page is known by exclusion: it is neither the parent of the projects list nor a
    // page with a ComputeView.
    EXPECT_NE(view.page(), view.projectsList()->parentWidget());
    EXPECT_EQ(view.page()->findChild<ComputeView*>(), nullptr);
    EXPECT_FALSE(view.statusBar()->isHidden());

    model().setRoute(Route::behaviors());
    EXPECT_EQ(view.page(), view.projectsList()->parentWidget());
}

TEST_F(ViewsTest, ThePaneHintsUntilABehaviorIsChosen)
{
    // One pane lives through the whole test, so each later hint also proves that it follows the
    // model without being built again.
    BehaviorPane pane(controller.get());
    EXPECT_EQ(pane.hint(), QStringLiteral("No projects yet. Press + beside Projects to make one."));

    // An empty project has nothing to choose: the hint names the way to make something.
    const QUuid chats = addProject(QStringLiteral("Chats"));
    model().setSelectedBehavior(std::nullopt);
    EXPECT_EQ(pane.hint(), QStringLiteral("Add a behavior with + beside Chats."));

    const QUuid reader = addBehavior(chats, QStringLiteral("Reader"), BehaviorKind::translation, true);
    // The test selects nothing itself: once Reader is added, the pane already shows it and the
    // hint is gone.
    EXPECT_TRUE(pane.hint().isEmpty());
    EXPECT_EQ(pane.shownName(), QStringLiteral("Reader"));
    // Finder has to exist before Reader goes. Otherwise the project would be empty and the hint
    // would be the one about adding a behavior.
    addBehavior(chats, QStringLiteral("Finder"), BehaviorKind::identification, false);

    // A selected id whose behavior is gone, while another is there to choose.
    model().removeBehavior(reader);
    // Set after the removal, so the stale id is in place whatever the removal did to the
    // selection.
    model().setSelectedBehavior(reader);
    EXPECT_EQ(pane.hint(), QStringLiteral("Choose a behavior."));
}

// Before anything is drawn, a newcomer learns that a model server is needed and where to set it
// up: in the empty card and in the status bar, gone as soon as the server answers.
TEST_F(ViewsTest, NoAnsweringServerIsToldInTheEmptyCardAndTheStatusBarWithAWayToSettings)
{
    MainView view(controller.get());
    ServerHint* card = view.behaviorPane()->serverHint();
    ServerHint* bar = view.statusBar()->serverHint();
    // Found by its object name. If the status bar renames the label this pointer is null, and the
    // checks below follow it.
    auto* modelLine = view.statusBar()->findChild<PlainLabel*>(QStringLiteral("modelLine"));
    // Not tried yet: nothing is said.
    EXPECT_TRUE(card->isHidden());
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(modelLine->isHidden());

    // Both defaults are the built-in server's: one line says it for both.
    controller->compute()->setServer(Provider::localID, ServerState::silent);
    const QStringList words { QStringLiteral("No model server answers at 127.0.0.1:1234. Open Settings") };
    EXPECT_FALSE(card->isHidden());
    // shown() gives one string for each visible line, with the words of its link at the end, here
    // "Open Settings".
    EXPECT_EQ(card->shown(), words);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->shown(), words);
    // One word on the server in the bar: the model line that would say "not asked yet" beside it
    // gives way, and the dot says trouble.
    EXPECT_TRUE(modelLine->isHidden());
    // The dot carries its state as a property holding the enum's number, so the test needs no
    // colours. A property that is not set would read as 0.
    EXPECT_EQ(view.statusBar()->findChild<QWidget*>(QStringLiteral("dot"))->property("reach").toInt(),
        int(Reach::unreachable));
    // The server hint stands beside the pane's own hint and does not replace it.
    EXPECT_EQ(
        view.behaviorPane()->hint(), QStringLiteral("No projects yet. Press + beside Projects to make one."));

    // Emitting the label's signal stands for a click on the link, without having to find where the
    // link is drawn.
    emit card->lines().first()->linkActivated(QStringLiteral("settings"));
    EXPECT_EQ(model().route().page(), Route::Page::settings);

    // A good scan alone clears the silent state set above; no second setServer call is needed.
    controller->compute()->setScan(ScanState::connected(3), Provider::localID);
    EXPECT_TRUE(card->isHidden());
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(modelLine->isHidden());
}

// A server that answers may still not serve the default: what answers there is no model server, or
// the server's list, as its scan found it, lacks the model. Each case is a line of its own, in the
// card and the bar; the missing model's line names what the server offers and offers one of them.
TEST_F(ViewsTest, AServerThatCannotServeTheDefaultIsToldWithAWayOn)
{
    MainView view(controller.get());
    ServerHint* card = view.behaviorPane()->serverHint();
    ServerHint* bar = view.statusBar()->serverHint();
    Compute& compute = *controller->compute();
    // Read before the settings change, so the test works with whatever model the fresh settings
    // name. The default must be set, as it is followed without a check.
    const QString missing = model().settings().behaviorsDefault->model;
    model().changeSettings([&missing](Settings& s) {
        // The providers are walked by reference; with a copy the new models would never reach the
        // settings.
        for (Provider& p : s.providers) {
            if (p.id != Provider::localID)
                continue;
            ModelEntry gone;
            gone.id = missing;
            gone.enabled = true;
            // This entry has the default's id but is marked as not in the server's list, which is
            // what makes the default a missing model.
            gone.notListed = true;
            ModelEntry text;
            text.id = QStringLiteral("llama-3-8b");
            ModelEntry sees;
            sees.id = QStringLiteral("qwen2-vl-7b");
            // Reading images is what gets this model offered, although it stands second in the
            // list.
            sees.found = ReadsImages::yes;
            ModelEntry more;
            more.id = QStringLiteral("phi-3");
            ModelEntry most;
            most.id = QStringLiteral("gemma-2");
            // The order decides the sentence: the first three listed models are named, gemma-2 as
            // the fourth becomes the ellipsis, and the unlisted entry is left out.
            p.models = { text, sees, more, most, gone };
        }
    });
    compute.setServer(Provider::localID, ServerState::answers);
    // Not scanned in this run: the stored list says nothing yet.
    EXPECT_TRUE(card->isHidden());

    compute.setScan(ScanState::connected(4), Provider::localID);
    const QStringList notThere { missing
        + QStringLiteral(
            " is not on 127.0.0.1:1234, which offers llama-3-8b, qwen2-vl-7b, phi-3, \u2026. Use "
            "qwen2-vl-7b") };
    // The card and the bar must say the same words, so both are compared with one list.
    EXPECT_EQ(card->shown(), notThere);
    EXPECT_EQ(bar->shown(), notThere);
    EXPECT_TRUE(view.statusBar()->findChild<PlainLabel*>(QStringLiteral("modelLine"))->isHidden());

    // The offer takes the model that reads pictures for both defaults; the line goes.
    emit bar->lines().first()->linkActivated(QStringLiteral("line"));
    // The provider and the model id together make a reference; the same model id on another
    // provider would be a different default.
    const ModelRef taken { Provider::localID, QStringLiteral("qwen2-vl-7b") };
    EXPECT_EQ(model().settings().behaviorsDefault, taken);
    EXPECT_EQ(model().settings().refiningDefault, taken);
    // The test never enabled this entry, so taking the offer must have turned it on as well as
    // making it the default.
    EXPECT_TRUE(model().settings().provider(Provider::localID)->model(taken.model)->enabled);
    // No new scan ran: the change of the defaults alone is enough to make the line go.
    EXPECT_TRUE(card->isHidden());
    EXPECT_TRUE(bar->isHidden());

    // A web page at the address: it answers, not as a model server.
    compute.setScan(ScanState::refused(NetworkFault::notJson), Provider::localID);
    const QStringList notAModelServer { QStringLiteral(
        "127.0.0.1:1234 answers, but not as a model server. Open Settings") };
    EXPECT_EQ(card->shown(), notAModelServer);
    EXPECT_EQ(bar->shown(), notAModelServer);
    // The signal carries the same text as the click that took the offered model, yet this one
    // opens Settings: what a click does depends on the case the line tells, not on the text
    // passed.
    emit card->lines().first()->linkActivated(QStringLiteral("line"));
    EXPECT_EQ(model().route().page(), Route::Page::settings);

    // Another refusal is the server's own word, shown on its row: no hint.
    compute.setScan(ScanState::refused(QStringLiteral("HTTP 401")), Provider::localID);
    // A refusal given as a text clears the line, while the refusal given as NetworkFault::notJson
    // raised one.
    EXPECT_TRUE(card->isHidden());
}

// Each default the user meets has its own line and its own way to Settings: a refining default on a
// silent server is told even while the behaviors' server answers.
TEST_F(ViewsTest, EachSilentDefaultHasItsOwnLine)
{
    MainView view(controller.get());
    ServerHint* card = view.behaviorPane()->serverHint();
    ServerHint* bar = view.statusBar()->serverHint();
    auto* modelLine = view.statusBar()->findChild<PlainLabel*>(QStringLiteral("modelLine"));
    // A second provider lets the two defaults sit on different servers, which the built-in
    // settings do not do.
    Provider cloud;
    cloud.id = QUuid::createUuid();
    cloud.name = QStringLiteral("Cloud");
    cloud.address = QStringLiteral("https://models.example.com");
    cloud.isOn = true;
    // Only the behaviors' default moves to the cloud; the refining default stays on the local
    // server. That split is why the lines below say what each server is for, while one line
    // without such words served both defaults earlier.
    model().changeSettings([&cloud](Settings& s) {
        s.providers.append(cloud);
        s.behaviorsDefault = ModelRef { cloud.id, QStringLiteral("big") };
    });
    Compute& compute = *controller->compute();
    // The model "big" is in no list of this provider, but without a scan nothing is known to be
    // missing, so an answering server gives no line.
    compute.setServer(cloud.id, ServerState::answers);
    compute.setServer(Provider::localID, ServerState::silent);
    const QString refining
        = QStringLiteral("No model server answers at 127.0.0.1:1234 for refining. Open Settings");
    EXPECT_EQ(card->shown(), QStringList { refining });
    EXPECT_EQ(bar->shown(), QStringList { refining });
    // The behaviors' model answers: the bar still names it.
    EXPECT_FALSE(modelLine->isHidden());

    compute.setServer(cloud.id, ServerState::silent);
    // The behaviors' line comes first even though its server fell silent last, and the address is
    // shown without its scheme.
    const QStringList both {
        QStringLiteral("No model server answers at models.example.com for the behaviors. Open Settings"),
        refining
    };
    EXPECT_EQ(card->shown(), both);
    EXPECT_EQ(bar->shown(), both);
    // Must hold before going on, since a line is later taken by its index.
    ASSERT_EQ(card->lines().size(), 2);
    EXPECT_TRUE(modelLine->isHidden());
    for (QLabel* line : card->lines()) {
        // Back to the behaviors page in each round; otherwise the second click would find Settings
        // already open and prove nothing.
        model().setRoute(Route::behaviors());
        emit line->linkActivated(QStringLiteral("settings"));
        EXPECT_EQ(model().route().page(), Route::Page::settings);
    }

    compute.setServer(Provider::localID, ServerState::answers);
    EXPECT_EQ(card->shown(), QStringList { both.first() });
    // A line with nothing to say is hidden, not removed: lines() still has an entry at index 1
    // while shown() returns a single string.
    EXPECT_TRUE(card->lines().at(1)->isHidden());
    compute.setServer(cloud.id, ServerState::answers);
    EXPECT_TRUE(card->isHidden());
    EXPECT_TRUE(bar->isHidden());
}

// ---- Status bar ---------------------------------------------------------------------------------

QColor ink(const QWidget* widget)
{
    // WindowText is the palette role a QLabel draws its text with, so this is the colour the line
    // is written in.
    return widget->palette().color(QPalette::WindowText);
}

TEST_F(ViewsTest, TheModelLineLeavesOutEmptyPiecesAndNamesAMissingProvider)
{
    model().changeSettings([](Settings& s) { s.behaviorsDefault.reset(); });
    StatusBar bar(controller.get());
    // With no default, the provider and the model are both unknown. The provider's place says
    // "none chosen" and the model's place is dropped, with no doubled separator.
    EXPECT_EQ(bar.modelLine(), QStringLiteral("Model · none chosen · not asked yet"));
    EXPECT_EQ(
        bar.findChild<QWidget*>(QStringLiteral("dot"))->property("reach").toInt(), int(Reach::notAsked));

    // No provider has this random id, so its place says "none chosen", while the stored model id
    // is still shown to tell what was lost.
    model().changeSettings([](Settings& s) {
        s.behaviorsDefault = ModelRef { QUuid::createUuid(), "gone-model" };
    });
    EXPECT_EQ(bar.modelLine(), QStringLiteral("Model · none chosen · gone-model · not asked yet"));
    EXPECT_EQ(bar.findChild<PlainLabel*>(QStringLiteral("modelLine"))->text(), bar.modelLine());
}

// One row of the reach test: how the server behaves, and what the bar must show after the request.
struct ReachCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    // An HTTP status for the server to answer with; 0 for a good answer, -1 for no server.
    int status;
    Reach reach;
    // The last piece of the model line.
    QString word;
    // Whether the line is written in the trouble colour. With a positive status it also turns on
    // the second request, which checks the recovery.
    bool trouble;
};

// Joins the views' fixture with a parameter, so the test body has both the controller helpers and
// GetParam().
class ReachTest : public ViewsTest, public ::testing::WithParamInterface<ReachCase> { };

// Real requests to the fake model server on 127.0.0.1; the bar follows each recorded outcome.
TEST_P(ReachTest, TheDotAndTheModelLineFollowTheLastAnswer)
{
    const ReachCase& c = GetParam();
    FakeModelServer server;
    Provider box;
    box.id = QUuid::createUuid();
    box.name = QStringLiteral("Box");
    box.api = ProviderAPI::openai;
    // For -1 the address names a port where nobody listens, so the connection itself fails; the
    // fake server is still made but never addressed.
    box.address
        = c.status < 0 ? QStringLiteral("127.0.0.1:%1").arg(FakeModelServer::closedPort()) : server.address();
    ModelEntry reader;
    reader.id = QStringLiteral("reader");
    reader.enabled = true;
    box.models = { reader };
    const ModelRef ref { box.id, reader.id };
    model().changeSettings([&](Settings& s) {
        s.providers.append(box);
        s.behaviorsDefault = ref;
    });
    // Made after the settings but before the request, so the bar first reads "not asked yet" and
    // then has to change by itself.
    StatusBar bar(controller.get());
    auto* line = bar.findChild<PlainLabel*>(QStringLiteral("modelLine"));
    EXPECT_EQ(line->text(), QStringLiteral("Model · Box · reader · not asked yet"));

    // The reply has to be queued before the question is sent. With -1 nothing is queued, as no
    // request arrives.
    if (c.status == 0)
        server.enqueue(FakeModelServer::openAIStream({ QStringLiteral("fine") }));
    else if (c.status > 0)
        server.enqueue(FakeModelServer::whole(c.status, R"({"error": {"message": "no"}})"));
    const ChatTurn question { ChatTurn::Role::user, QStringLiteral("Hello?"), {} };
    // finished() waits for the request to end. Its result is dropped, because the test looks only
    // at the outcome the bar shows.
    finished(controller->compute()->ask(
        QStringLiteral("test"), ref, Thinking::none, { question }, 30, Turn::user(1)));

    EXPECT_EQ(bar.reach(), c.reach);
    // For the refused row this reads "Model · Box · reader · refused".
    EXPECT_EQ(line->text(), QStringLiteral("Model · Box · reader · ") + c.word);
    EXPECT_EQ(ink(line), c.trouble ? Theme::trouble() : Theme::quiet());
    EXPECT_EQ(bar.findChild<QWidget*>(QStringLiteral("dot"))->property("reach").toInt(), int(c.reach));
    // No server at all: the hint beside the dot says so, and the model line gives way to it.
    EXPECT_EQ(line->isHidden(), c.status < 0);

    // Only the 401 row comes in here: the good row has nothing to recover from, and in the
    // unreachable row nobody could answer.
    if (c.trouble && c.status > 0) {
        // A later good answer turns both back.
        server.enqueue(FakeModelServer::openAIStream({ QStringLiteral("fine") }));
        finished(controller->compute()->ask(
            QStringLiteral("test"), ref, Thinking::none, { question }, 30, Turn::user(2)));
        EXPECT_EQ(bar.reach(), Reach::connected);
        EXPECT_EQ(ink(line), Theme::quiet());
    }
}

INSTANTIATE_TEST_SUITE_P(Reaches, ReachTest,
    ::testing::Values(ReachCase { "Connected", 0, Reach::connected, QStringLiteral("connected"), false },
        ReachCase { "Refused", 401, Reach::refused, QStringLiteral("refused"), true },
        ReachCase { "Unreachable", -1, Reach::unreachable, QStringLiteral("can't be reached"), true }),
    [](const ::testing::TestParamInfo<ReachCase>& info) { return std::string(info.param.name); });

TEST_F(ViewsTest, TheWatchingCountHidesOnTheBehaviorsPageAndTheOtherItemsFollowTheModel)
{
    StatusBar bar(controller.get());
    auto* watching = bar.findChild<QLabel*>(QStringLiteral("watching"));
    EXPECT_TRUE(watching->isHidden());
    // On the behaviors page there is no text at all, which is different from the words for a count
    // of zero on other pages.
    EXPECT_FALSE(bar.watching().has_value());

    model().setRoute(Route::settings());
    EXPECT_FALSE(watching->isHidden());
    EXPECT_EQ(watching->text(), QStringLiteral("Nothing watching"));

    const QUuid chats = addProject(QStringLiteral("Chats"));
    addBehavior(chats, QStringLiteral("One"), BehaviorKind::translation, true);
    addBehavior(chats, QStringLiteral("Two"), BehaviorKind::identification, true);
    addBehavior(chats, QStringLiteral("Three"), BehaviorKind::translation, false);
    // Three behaviors were added and two of them are on, so the count is 2. It changes while the
    // settings page stays open.
    EXPECT_EQ(watching->text(), QStringLiteral("2 watching"));
    model().setRoute(Route::behaviors());
    EXPECT_TRUE(watching->isHidden());

    auto* exploring = bar.findChild<PlainLabel*>(QStringLiteral("exploring"));
    EXPECT_TRUE(exploring->isHidden());
    // A name that looks like markup. A QLabel left to guess the format would show it bold and
    // swallow the tags, so the label must keep to plain text.
    model().setExploring(QStringLiteral("<b>Chats</b>"));
    EXPECT_FALSE(exploring->isHidden());
    EXPECT_EQ(exploring->text(), QStringLiteral("Exploring <b>Chats</b>"));
    EXPECT_EQ(exploring->textFormat(), Qt::PlainText);
    model().setExploring(std::nullopt);
    EXPECT_TRUE(exploring->isHidden());

    auto* debug = bar.findChild<QLabel*>(QStringLiteral("debug"));
    EXPECT_TRUE(debug->isHidden());
    model().changeSettings([](Settings& s) { s.debugLogging = true; });
    EXPECT_FALSE(debug->isHidden());
    EXPECT_EQ(debug->text(), QStringLiteral("debug logging on"));
    // Nothing waits for a turn: no item at all, never a count of 0.
    EXPECT_TRUE(bar.findChild<QLabel*>(QStringLiteral("waiting"))->isHidden());
}

TEST(QuietLineTest, TellsOnlyOfAChangeNotSentWhileWatching)
{
    const QDateTime changed(QDate(2026, 3, 10), QTime(15, 4, 5), Qt::UTC);
    const QString told
        = QStringLiteral("The area last changed at 15:04:05; nothing has been sent to the model since.");
    // Nothing to tell is a single space, not an empty string, so a check for emptiness would not
    // recognise it.
    const QString blank = QStringLiteral(" ");
    // The arguments are the time of the last change, the time of the last sending and whether the
    // behavior is watching. Never having sent anything counts as not sent since the change.
    EXPECT_EQ(QuietLine::text(changed, std::nullopt, true), told);
    // Sent at 15:04:04, one second before the change, so the change is still untold to the model.
    EXPECT_EQ(QuietLine::text(changed, changed.addSecs(-1), true), told);
    // Equal times count as sent.
    EXPECT_EQ(QuietLine::text(changed, changed, true), blank);
    EXPECT_EQ(QuietLine::text(changed, std::nullopt, false), blank);
    EXPECT_EQ(QuietLine::text(std::nullopt, std::nullopt, true), blank);

    // Back to a picture the model has read: nothing waits for it.
    EXPECT_EQ(QuietLine::text(changed, changed.addSecs(-1), true, true),
        QStringLiteral("The area is unchanged since it was last read."));
    // The fourth argument only swaps the words of a line that would be shown anyway; where the
    // line is blank without it, it stays blank.
    EXPECT_EQ(QuietLine::text(changed, changed, true, true), blank);
    EXPECT_EQ(QuietLine::text(changed, std::nullopt, false, true), blank);
}

// ---- Language -----------------------------------------------------------------------------------

// A catalogue with English and a German table for the texts of the main window.
class LanguageTest : public ViewsTest {
protected:
    void SetUp() override
    {
        // Arabic gets no table of texts here: the tests use only its right-to-left flag.
        write(QStringLiteral("languages.json"), R"({"languages": [
            {"name": "English", "code": "en", "own": "English", "plural": "one", "source": true},
            {"name": "German", "code": "de", "own": "Deutsch", "plural": "one"},
            {"name": "Arabic", "code": "ar", "own": "العربية", "plural": "arabic", "rtl": true}]})");
        write(QStringLiteral("strings.json"), R"({"strings": [
            {"text": "{count} watching", "plural": {"one": "{count} watching", "other": "{count} watching"}}]})");
        // The keys are the English texts themselves, placeholders included, so a changed text in
        // the interface needs its key changed here too.
        write(QStringLiteral("de.json"), R"({"strings": {
            "PROJECTS": {"text": "PROJEKTE"},
            "Make a project": {"text": "Projekt anlegen"},
            "Settings": {"text": "Einstellungen"},
            "Explore System": {"text": "System erkunden"},
            "Add a behavior with + beside {project}.": {"text": "Füge mit + neben {project} ein Verhalten hinzu."},
            "Model": {"text": "Modell"},
            "none chosen": {"text": "keines gewählt"},
            "not asked yet": {"text": "noch nicht gefragt"},
            "Nothing watching": {"text": "Nichts beobachtet"},
            "Menu": {"text": "Menü"},
            "Close": {"text": "Schließen"},
            "Traffic": {"text": "Verkehr"},
            "Copy": {"text": "Kopieren"}}})");
        // Set only after the three files are written, so nothing can be read from a half-filled
        // folder.
        L10n::setFolderForTests(folder.path());
    }
    void TearDown() override
    {
        // The catalogue, the language and the layout direction belong to the whole process and
        // outlive the fixture. Without this a later test could start in German or from right to
        // left.
        L10n::setFolderForTests(QString());
        L10n::use(QStringLiteral("English"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }
    void write(const QString& name, const QByteArray& json)
    {
        QFile file(QDir(folder.path()).filePath(name));
        // A failed ASSERT leaves only this helper, not SetUp; the test is still marked as failed.
        // ASSERT also requires the function to return void.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes are sure to be in the file once the QFile goes out of scope and closes, which
        // is before the folder is handed to L10n.
        file.write(json);
    }

    // Removed from disk with the fixture, which happens after TearDown has turned L10n away from
    // it.
    QTemporaryDir folder;
};

TEST_F(LanguageTest, AChangeOfLanguageMakesEveryTextAgainAndKeepsThePage)
{
    addProject(QStringLiteral("Chats"));
    model().changeSettings([](Settings& s) { s.behaviorsDefault.reset(); });
    MainView view(controller.get());
    TitleBarTrailing trailing(controller.get());
    model().setRoute(Route::settings());
    // Kept only to compare addresses; the widget may be gone after the switch, so it is not
    // followed again.
    const ProjectsList* before = view.projectsList();

    model().setMainLanguage(QStringLiteral("German"));
    // The views are made again from the event loop, so the checks have to wait for it.
    settle();

    ASSERT_NE(view.projectsList(), before);
    // Exactly one: the settings page is still the one showing, and no copy in the old language is
    // left inside it.
    EXPECT_EQ(view.page()->findChildren<ComputeView*>().size(), 1);
    ProjectsList* list = view.projectsList();
    QStringList labels;
    // The heading is looked for among all the labels of the list, and a failure prints them
    // joined, to show what was there instead.
    for (const QLabel* label : list->findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("PROJEKTE"))) << labels.join(u'|').toStdString();
    EXPECT_EQ(list->makeButton()->toolTip(), QStringLiteral("Projekt anlegen"));
    EXPECT_EQ(list->settingsButton()->text(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(list->exploreButton()->text(), QStringLiteral("System erkunden"));
    // The project's own name is put in after translating, so it stays as the user wrote it.
    EXPECT_EQ(view.behaviorPane()->hint(), QStringLiteral("Füge mit + neben Chats ein Verhalten hinzu."));
    EXPECT_EQ(view.statusBar()->modelLine(), QStringLiteral("Modell · keines gewählt · noch nicht gefragt"));
    EXPECT_EQ(view.statusBar()->watching(), QStringLiteral("Nichts beobachtet"));
    EXPECT_EQ(trailing.menuButton()->toolTip(), QStringLiteral("Menü"));
    EXPECT_EQ(trailing.closeButton()->toolTip(), QStringLiteral("Schließen"));
    // The menu is filled on demand, so it has to be filled after the switch to hold the German
    // words.
    trailing.fillMenu();
    EXPECT_EQ(trailing.menu()->actions().at(1)->text(), QStringLiteral("Verkehr"));
}

QStringList textsIn(const QWidget* window)
{
    // Gathers labels and buttons at any depth, so a test can ask for a word without knowing which
    // widget shows it.
    QStringList texts;
    for (const QLabel* label : window->findChildren<QLabel*>())
        texts << label->text();
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
        texts << button->text();
    return texts;
}

TEST_F(LanguageTest, OpenWindowsMadeOnceAreMadeAgainInTheNewLanguage)
{
    const QUuid home = addProject(QStringLiteral("Home"));
    const QUuid door = addBehavior(home, QStringLiteral("Front door"), BehaviorKind::identification, true);
    controller->showTraffic();
    controller->showData(*model().behavior(door));
    settle();
    // The English words must be there first; otherwise finding the German ones later would not
    // prove a change.
    ASSERT_TRUE(textsIn(controller->trafficWindow()->window()).contains(QStringLiteral("Traffic")));
    ASSERT_TRUE(textsIn(controller->dataWindow(door)).contains(QStringLiteral("Copy")));

    model().setMainLanguage(QStringLiteral("German"));
    settle();

    // Both windows are asked for again from the controller, because pointers from before the
    // switch could belong to windows already replaced.
    ASSERT_NE(controller->trafficWindow(), nullptr);
    EXPECT_TRUE(controller->trafficWindow()->window()->isVisible());
    EXPECT_TRUE(textsIn(controller->trafficWindow()->window()).contains(QStringLiteral("Verkehr")));
    ASSERT_NE(controller->dataWindow(door), nullptr);
    EXPECT_TRUE(textsIn(controller->dataWindow(door)).contains(QStringLiteral("Kopieren")));
    controller->dataWindow(door)->close();
}

TEST_F(LanguageTest, ARightToLeftLanguageTurnsTheInterfaceAndSwitchingBackTurnsItAgain)
{
    addProject(QStringLiteral("Chats"));
    MainView view(controller.get());
    // The view needs a size and has to be shown, so that its layout places the column before its
    // position is measured.
    view.resize(1000, 700);
    view.show();
    EXPECT_FALSE(view.projectsList()->isRightToLeft());

    model().setMainLanguage(QStringLiteral("Arabic"));
    settle();
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(view.projectsList()->isRightToLeft());
    // The projects column stands at the right edge of a right-to-left window.
    EXPECT_GT(view.projectsList()->mapTo(&view, QPoint()).x(), view.width() / 2);

    model().setMainLanguage(QStringLiteral("English"));
    settle();
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(view.projectsList()->isRightToLeft());
}

// ---- Title bar ----------------------------------------------------------------------------------

TEST_F(ViewsTest, TheTitleMenuHoldsTheGlobalCommandsAndTheCloseButtonClosesTheWindow)
{
    int closed = 0;
    // The callback is replaced by a counter, so the click is noticed without a real main window to
    // close.
    controller->closeMainWindow = [&closed] { ++closed; };
    TitleBarTrailing trailing(controller.get());
    trailing.fillMenu();
    QStringList titles;
    // Separators have no text, so they are written as a dash to keep their place in the
    // comparison.
    for (const QAction* action : trailing.menu()->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    ASSERT_EQ(titles.size(), 5);
    // The fifth entry is only counted, by the size check above; its words are not compared.
    EXPECT_EQ(titles.mid(0, 4), (QStringList { "Settings", "Traffic", "Stop acting", "-" }));
    // Nothing acts and nothing can be resumed.
    EXPECT_FALSE(trailing.menu()->actions().at(2)->isEnabled());

    // Taken by position, relying on the order just checked: index 0 is Settings.
    trailing.menu()->actions().at(0)->trigger();
    EXPECT_EQ(model().route(), Route::settings());

    trailing.closeButton()->click();
    EXPECT_EQ(closed, 1);

    // The capsule behind the close button follows the pointer.
    TitleBarClose* close = trailing.closeButton();
    // The three points are the local, window and global positions. The event is sent by hand, so
    // the test does not depend on where the real pointer is, and sendEvent returns only after the
    // button has handled it.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(close, &enter);
    EXPECT_TRUE(close->hovered());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(close, &leave);
    EXPECT_FALSE(close->hovered());
}

} // namespace
} // namespace tovanel::testing
