#include "app/app_controller.h"
#include "app/app_delegate.h"
#include "app/main_window_controller.h"
#include "base/json.h"
#include "engine/engine.h"
#include "fake_acting.h"
#include "fake_key_vault.h"
#include "fake_model_server.h"
#include "model/app_model.h"
#include "run_on_loop.h"
#include "store/sealed_file.h"
#include "store/store.h"
#include "store/store_key.h"
#include "ui/behavior/behavior_face.h"
#include "ui/main/server_hint.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace tovanel {
namespace {

QStringList logged;

void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logged.append(message);
}

// The start-up against a keyring double and a data folder of its own; alerts are recorded.
class DelegateTest : public ::testing::Test {
protected:
    DelegateTest() { previous = qInstallMessageHandler(keepMessage); }
    ~DelegateTest() override
    {
        qInstallMessageHandler(previous);
        logged.clear();
    }

    std::unique_ptr<AppDelegate> delegate()
    {
        AppDelegate::Surroundings s;
        s.vault = &vault;
        s.dataFolder = folder.path() + QStringLiteral("/Tovanel");
        s.tell = [this](const Notice& notice) {
            told.append(notice);
            windowShownWhenTold.append(
                current && current->mainWindow() && current->mainWindow()->window()->isVisible());
        };
        s.confirm = [](const Question&) { return false; };
        s.input = &input;
        s.offer = [this](const Notice& notice, std::function<void()> act) {
            offered.append(notice);
            offeredActs.append(std::move(act));
        };
        auto made = std::make_unique<AppDelegate>(std::move(s));
        current = made.get();
        return made;
    }

    QtMessageHandler previous = nullptr;
    QTemporaryDir folder;
    FakeKeyVault vault;
    QList<Notice> told;
    QList<bool> windowShownWhenTold;
    FakeInput input;
    QList<Notice> offered;
    QList<std::function<void()>> offeredActs;
    AppDelegate* current = nullptr;
};

TEST_F(DelegateTest, FirstLaunchMakesTheKeyAndSaysSoOnce)
{
    {
        auto first = delegate();
        ASSERT_TRUE(first->launch());
        EXPECT_TRUE(first->mainWindow()->window()->isVisible());
        EXPECT_EQ(first->mainWindow()->window()->size(), QSize(1216, 800));
    }
    EXPECT_EQ(logged.count(QStringLiteral("Tovanel: made the store's key")), 1);
    auto second = delegate();
    ASSERT_TRUE(second->launch());
    EXPECT_EQ(logged.count(QStringLiteral("Tovanel: made the store's key")), 1);
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(DelegateTest, AKeyringThatRefusesStopsTheStart)
{
    vault.readFailure = KeyVault::Failure { 5, QStringLiteral("The keyring is locked") };
    auto d = delegate();
    EXPECT_FALSE(d->launch());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].message, QStringLiteral("Tovanel cannot open what it keeps"));
    EXPECT_EQ(told[0].button, QStringLiteral("Quit"));
    EXPECT_FALSE(told[0].informative.isEmpty());
    EXPECT_EQ(d->controller(), nullptr);
    EXPECT_EQ(d->mainWindow(), nullptr);
}

TEST_F(DelegateTest, UnreadableDocumentsAreNamedAfterTheWindowShows)
{
    {
        auto first = delegate();
        ASSERT_TRUE(first->launch());
    }
    QDir().mkpath(folder.path() + QStringLiteral("/Tovanel"));
    for (const char* name : { "projects.sealed", "settings.sealed" }) {
        QFile junk(folder.path() + QStringLiteral("/Tovanel/") + QString::fromLatin1(name));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not sealed at all");
    }
    auto d = delegate();
    ASSERT_TRUE(d->launch());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].message, QStringLiteral("Some of what Tovanel kept could not be read"));
    const QStringList lines = told[0].informative.split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("It was set aside, not deleted:"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("projects.unreadable-"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("settings.unreadable-"))) << lines[2].toStdString();
    EXPECT_TRUE(QFile::exists(folder.path() + QStringLiteral("/Tovanel/") + lines[1]));
    EXPECT_EQ(windowShownWhenTold, QList<bool> { true });
}

// The records are read long after the start, when exploring first needs them: an unreadable one is
// named by the same notice, once, and only after the step that read it.
TEST_F(DelegateTest, UnreadableRecordsAreNamedWhenFirstRead)
{
    {
        auto first = delegate();
        ASSERT_TRUE(first->launch());
    }
    QDir().mkpath(folder.path() + QStringLiteral("/Tovanel"));
    QFile junk(folder.path() + QStringLiteral("/Tovanel/records.sealed"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not sealed at all");
    junk.close();
    auto d = delegate();
    ASSERT_TRUE(d->launch());
    EXPECT_TRUE(told.isEmpty());

    EXPECT_TRUE(d->controller()->records().byLevel().isEmpty());
    EXPECT_TRUE(told.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].message, QStringLiteral("Some of what Tovanel kept could not be read"));
    const QStringList lines = told[0].informative.split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("It was set aside, not deleted:"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("records.unreadable-"))) << lines[1].toStdString();
    EXPECT_TRUE(QFile::exists(folder.path() + QStringLiteral("/Tovanel/") + lines[1]));

    d->controller()->records();
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 1);
}

// Act is kept with a behavior: a start with behaviors whose Act is on says once which of them act
// again, writes it in their act logs, and the notice's button switches every Act off.
TEST_F(DelegateTest, AStartWithActOnSaysSoOnceAndItsButtonStopsActing)
{
    QList<QUuid> ids;
    {
        auto first = delegate();
        ASSERT_TRUE(first->launch());
        AppModel& model = first->controller()->model();
        const QUuid project = model.addProject().id;
        const auto add = [&](const QString& name, BehaviorKind kind, bool watching, bool act) {
            Behavior behavior;
            behavior.id = QUuid::createUuid();
            behavior.name = name;
            behavior.kind = kind;
            behavior.watching = watching;
            behavior.act = act;
            ids.append(model.addBehavior(behavior, project)->id);
        };
        add(QStringLiteral("Confirm dialogs"), BehaviorKind::identification, true, true);
        add(QStringLiteral("Invites"), BehaviorKind::identification, true, true);
        add(QStringLiteral("Paused one"), BehaviorKind::identification, false, true);
        add(QStringLiteral("Idle one"), BehaviorKind::identification, true, false);
        first->willTerminate();
    }
    EXPECT_TRUE(offered.isEmpty());

    auto again = delegate();
    ASSERT_TRUE(again->launch());
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].message, QStringLiteral("Acting again since Tovanel started"));
    EXPECT_EQ(offered[0].informative,
        QStringLiteral("Act was left on, so these behaviors click and type in other programs again:\n"
                       "Confirm dialogs\nInvites"));
    EXPECT_EQ(offered[0].button, QStringLiteral("Stop acting"));
    const Engine& engine = again->controller()->engine();
    const auto lastLine = [&](const QUuid& id) {
        const QList<ActEntry> log = engine.actLog().value(id);
        return log.isEmpty() ? QString() : log.first().said.english;
    };
    const QString actingAgain = QStringLiteral("Acting again since Tovanel started: Act was left on.");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lastLine(ids[i]) == actingAgain, i < 2) << i;

    offeredActs[0]();
    AppModel& model = again->controller()->model();
    for (const QUuid& id : ids)
        EXPECT_FALSE(model.behavior(id)->act) << model.behavior(id)->name.toStdString();
    EXPECT_EQ(lastLine(ids[0]), QStringLiteral("Stopped: Act is off for every behavior."));
    again->willTerminate();
    again.reset();

    // Nothing acts any more, so the next start says nothing.
    auto third = delegate();
    ASSERT_TRUE(third->launch());
    EXPECT_EQ(offered.size(), 1);
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(DelegateTest, ALanguageChangeRebuildsTheMenu)
{
    auto d = delegate();
    ASSERT_TRUE(d->launch());
    QMenuBar* before = d->mainWindow()->menuBar();
    QAction* check = d->checkItem();
    ASSERT_NE(before, nullptr);
    ASSERT_NE(check, nullptr);
    d->controller()->model().setMainLanguage(QStringLiteral("German"));
    EXPECT_NE(d->mainWindow()->menuBar(), before);
    EXPECT_NE(d->checkItem(), nullptr);
    EXPECT_NE(d->checkItem(), check);
    QStringList menus;
    for (QAction* action : d->mainWindow()->menuBar()->actions())
        menus.append(action->menu() ? QStringLiteral("menu") : action->text());
    EXPECT_EQ(menus.size(), 3);
    d->controller()->model().setMainLanguage(QStringLiteral("English"));
}

// In every language the three menus stand in the title row of the window at its first width, right
// to left as left to right: none goes under the extension's chevron.
class MenuInLanguage : public DelegateTest, public ::testing::WithParamInterface<const char*> { };

TEST_P(MenuInLanguage, ShowsEveryMenu)
{
    auto d = delegate();
    ASSERT_TRUE(d->launch());
    d->controller()->model().setMainLanguage(QString::fromLatin1(GetParam()));
    QWidget* window = d->mainWindow()->window();
    ASSERT_EQ(window->width(), 1216);
    // The row is laid out again at each turn that brings it a change, until the bar keeps its width.
    QMenuBar* bar = d->mainWindow()->menuBar();
    int width = -1;
    for (int turn = 0; turn < 1000 && (bar->width() != width || turn < 5); ++turn) {
        width = bar->width();
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(bar->actions().size(), 3);
    for (QToolButton* extension : bar->findChildren<QToolButton*>())
        EXPECT_FALSE(extension->isVisible()) << "the extension's chevron shows";
    for (QAction* menu : bar->actions()) {
        const QRect item = bar->actionGeometry(menu);
        EXPECT_FALSE(item.isEmpty()) << menu->text().toStdString();
        EXPECT_TRUE(bar->rect().contains(item)) << menu->text().toStdString();
    }
    // Tovanel first in the reading order.
    const QRect first = bar->actionGeometry(bar->actions().first());
    const QRect last = bar->actionGeometry(bar->actions().last());
    EXPECT_EQ(first.x() > last.x(), bar->isRightToLeft());
    d->controller()->model().setMainLanguage(QStringLiteral("English"));
}

INSTANTIATE_TEST_SUITE_P(Languages, MenuInLanguage,
    ::testing::Values("Arabic", "Hebrew", "French", "English"),
    [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// At the window's least width with the participants column open, the face's buttons stay on one
// line in every language, though a language's words widen the projects list beside the face.
class ButtonsAtLeastWidth : public DelegateTest, public ::testing::WithParamInterface<const char*> { };

TEST_P(ButtonsAtLeastWidth, StayOnOneLine)
{
    auto d = delegate();
    ASSERT_TRUE(d->launch());
    AppController* controller = d->controller();
    AppModel& model = controller->model();
    model.setMainLanguage(QString::fromLatin1(GetParam()));
    const Project project = model.addProject();
    Behavior chat;
    chat.id = QUuid::createUuid();
    chat.name = QStringLiteral("Chat");
    chat.kind = BehaviorKind::translation;
    model.addBehavior(chat, project.id);
    controller->setParticipantsOpen(true);
    QWidget* window = d->mainWindow()->window();
    for (int turn = 0; turn < 10; ++turn) {
        window->resize(window->minimumWidth(), window->height());
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(window->width(), window->minimumWidth());
    BehaviorFace* face = nullptr;
    for (BehaviorFace* found : window->findChildren<BehaviorFace*>())
        if (found->isVisible())
            face = found;
    ASSERT_NE(face, nullptr);
    const QList<QWidget*> buttons = face->buttons();
    ASSERT_FALSE(buttons.isEmpty());
    for (QWidget* button : buttons)
        EXPECT_EQ(button->mapTo(face, QPoint()).y(), buttons.first()->mapTo(face, QPoint()).y())
            << button->metaObject()->className();
    controller->setParticipantsOpen(false);
    model.setMainLanguage(QStringLiteral("English"));
}

INSTANTIATE_TEST_SUITE_P(Languages, ButtonsAtLeastWidth, ::testing::Values("French", "German", "English"),
    [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Without a tray nothing could bring a hidden window back: "×" and "Hide Tovanel" put it in the
// task list, and the first time says why; with a tray it hides as before.
TEST_F(DelegateTest, WithoutATrayClosingMinimisesAndSaysSoOnce)
{
    auto d = delegate();
    ASSERT_TRUE(d->launch());
    MainWindowController* main = d->mainWindow();
    QWidget* window = main->window();
    main->trayPresent = [] { return false; };
    d->controller()->closeMainWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isMinimized());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].message, QStringLiteral("Tovanel keeps running"));

    d->controller()->showMainWindow();
    EXPECT_FALSE(window->isMinimized());
    QAction* hide = nullptr;
    for (QAction* menu : main->menuBar()->actions())
        for (QAction* action : menu->menu() ? menu->menu()->actions() : QList<QAction*> {})
            if (action->text() == QStringLiteral("Hide Tovanel"))
                hide = action;
    ASSERT_NE(hide, nullptr);
    hide->trigger();
    EXPECT_TRUE(window->isMinimized());
    EXPECT_EQ(told.size(), 1) << "told once";

    d->controller()->showMainWindow();
    main->trayPresent = [] { return true; };
    d->controller()->closeMainWindow();
    EXPECT_FALSE(window->isVisible());
}

// Servers on this machine are up before the start, but neither can serve its default: a model
// server that lacks the behaviors' model, and a web page where the refining model was to be. The
// start asks each what it offers, and the empty card and the status bar say why in words before
// anything asks a model.
TEST_F(DelegateTest, ServersUpAtStartThatCannotServeTheDefaultsAreToldBeforeAnyRequest)
{
    FakeModelServer models;
    models.route("/v1/models",
        { FakeModelServer::modelList({ FakeModelServer::item(QStringLiteral("llama-3-8b")),
            FakeModelServer::item(QStringLiteral("qwen2-vl-7b")) }) });
    FakeModelServer web;
    web.serveWebPage();
    const auto named = [](Provider provider, const QString& name) {
        provider.name = name;
        provider.isOn = true;
        return provider;
    };
    const Provider bench = named(models.provider(QStringLiteral("reader")), QStringLiteral("Werkbank"));
    const Provider intranet = named(web.provider(QStringLiteral("reader")), QStringLiteral("Intranet"));
    Settings settings;
    settings.providers = { bench, intranet };
    settings.behaviorsDefault = ModelRef { bench.id, QStringLiteral("reader") };
    settings.refiningDefault = ModelRef { intranet.id, QStringLiteral("reader") };
    const auto key = StoreKey::loadOrCreate(vault);
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(QDir().mkpath(folder.path() + QStringLiteral("/Tovanel")));
    const SealedFile sealed { folder.path() + QStringLiteral("/Tovanel/settings.sealed") };
    ASSERT_FALSE(sealed.write(encodeJson(settings), key.value().key).has_value());

    auto d = delegate();
    ASSERT_TRUE(d->launch());
    const QList<ServerHint*> hints = d->mainWindow()->window()->findChildren<ServerHint*>();
    ASSERT_FALSE(hints.isEmpty());
    const QStringList said {
        QStringLiteral("reader is not on Werkbank, which offers llama-3-8b, qwen2-vl-7b. Use llama-3-8b"),
        QStringLiteral("Intranet answers, but not as a model server. Open Settings"),
    };
    EXPECT_TRUE(testing::spinUntil([&] {
        return std::all_of(
            hints.cbegin(), hints.cend(), [&said](const ServerHint* h) { return h->shown() == said; });
    })) << hints.first()->shown().join(u'\n').toStdString();
    // Only their lists were asked for.
    for (const FakeModelServer* server : { &models, &web }) {
        EXPECT_FALSE(server->requestsTo("/v1/models").isEmpty());
        EXPECT_TRUE(server->requestsTo(FakeModelServer::chatPath).isEmpty());
    }
}

// The menu bar is in the main window, yet its application and Window keys work in another window of
// the program (exploring, a floating place) as they do there: Ctrl+M minimises that window.
TEST_F(DelegateTest, TheMenusKeysAnswerInEveryWindowOfTheProgram)
{
    auto d = delegate();
    ASSERT_TRUE(d->launch());
    QWidget other;
    other.resize(300, 200);
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_EQ(QApplication::activeWindow(), &other);
    QTest::keyClick(&other, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(other.isMinimized());
    EXPECT_FALSE(d->mainWindow()->window()->isMinimized());
}

TEST_F(DelegateTest, LeavingRegardlessSkipsTheQuestion)
{
    auto d = delegate();
    ASSERT_TRUE(d->launch());
    EXPECT_TRUE(d->shouldTerminate());
    d->leaveRegardless();
    EXPECT_TRUE(d->leavingRegardless());
}

} // namespace
} // namespace tovanel
