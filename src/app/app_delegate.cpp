#include "app/app_delegate.h"

#include "app/alerts.h"
#include "app/app_controller.h"
#include "app/floating_windows.h"
#include "app/main_window_controller.h"
#include "app/status_item_controller.h"
#include "app/terminate_signal.h"
#include "base/clock.h"
#include "base/freed_memory.h"
#include "base/startup_times.h"
#include "base/uuid_text.h"
#include "compute/compute.h"
#include "engine/engine.h"
#include "identification/stop_key.h"
#include "model/app_model.h"
#include "platform/covering.h"
#include "store/debug_log.h"
#include "store/store.h"
#include "store/store_key.h"
#include "text/l10n.h"
#include "training/training.h"
#include "ui/area_picker/area_outlines.h"
#include "ui/main/menu_bar.h"
#include "ui/main/mood.h"
#include "update/linux_update_backend.h"
#include "update/update_controller.h"

#include <QApplication>
#include <QDBusConnection>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRect>
#include <QSessionManager>
#include <QTimer>
#include <QUuid>
#include <QWidget>

namespace tovanel {

namespace {

// Runs a standard editing action on the widget that has the keyboard, as a menu's first
// responder would.
void onFocus(const char* slot)
{
    if (QWidget* focus = QApplication::focusWidget())
        QMetaObject::invokeMethod(focus, slot);
}

QAction* item(QMenu* menu, const QString& title, const QKeySequence& key, std::function<void()> run)
{
    QAction* action = closureMenuItem(title, menu, std::move(run));
    action->setShortcut(key);
    menu->addAction(action);
    return action;
}

} // namespace

AppDelegate::AppDelegate(Surroundings surroundings, QObject* parent)
    : QObject(parent)
    , surroundings_(std::move(surroundings))
{
}

AppDelegate::~AppDelegate()
{
    // The windows and the tray go before the controller whose model they show.
    statusItem_.reset();
    mainWindow_.reset();
    controller_.reset();
}

bool AppDelegate::launch()
{
    if (qEnvironmentVariableIsSet("XCTestConfigurationFilePath"))
        return true;

    const auto fail = [this](const QString& reason) {
        surroundings_.tell({ L10n::text(QStringLiteral("Tovanel cannot open what it keeps")), reason,
            L10n::text(QStringLiteral("Quit")), Notice::Level::critical });
        QCoreApplication::exit(1);
        return false;
    };

    QPointer<AppDelegate> self(this);
    // Heard from the start rather than last: a start-up alert waits for an answer, and the
    // terminate signal must end the program meanwhile.
    // Power-off: logind on the system bus, and the session manager's last call. Both stay quiet
    // where there is neither.
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForShutdown"), this, SLOT(prepareForShutdown(bool)));
    connect(qApp, &QGuiApplication::commitDataRequest, this, [self](QSessionManager&) {
        if (self)
            self->leaveRegardless();
    });

    terminateSignal_ = std::make_unique<TerminateSignal>([self] {
        if (self)
            self->leaveRegardless();
    });

    StartupTimes::mark("asking the keyring");
    const Result<StoreKey::Loaded, StoreKey::Failure> key = StoreKey::loadOrCreate(*surroundings_.vault);
    StartupTimes::mark("key read");
    // The terminate signal came while the keyring was asked: the quit is under way, and the
    // keyring's unfinished answer is no failure to tell anyone about.
    if (leavingRegardless_)
        return true;
    if (!key)
        return fail(key.failure().description());
    if (!surroundings_.dataFolder || surroundings_.dataFolder->isEmpty())
        return fail(L10n::text(QStringLiteral("The system names no folder for Tovanel's data.")));

    auto store = std::make_unique<Store>(*surroundings_.dataFolder, key.value().key, Clock::system());
    if (key.value().created)
        qInfo("Tovanel: made the store's key");

    AppController::Parts parts;
    parts.store = std::move(store);
    parts.model = std::make_unique<AppModel>(parts.store.get());
    AppModel* model = parts.model.get();
    StartupTimes::mark("store loaded");
    UpdateController::Surroundings updating;
    updating.channel = LinuxUpdateBackend::channelOfThisBuild();
    updating.makeBackend = [self]() -> std::unique_ptr<UpdateBackend> {
        LinuxUpdateBackend::Settings settings = LinuxUpdateBackend::settingsOfThisBuild();
        // Queued, so the install's reply returns before the application starts to end.
        settings.quit = [self] {
            QTimer::singleShot(0, qApp, [self] {
                if (self)
                    self->requestQuit();
            });
        };
        return std::make_unique<LinuxUpdateBackend>(std::move(settings));
    };
    updating.report = [tell = surroundings_.tell](const QString& title, const QString& body) {
        tell(Notice { title, body, L10n::text(QStringLiteral("OK")), Notice::Level::information });
    };
    updating.leaveRegardless = [self] {
        if (self)
            self->leavingRegardless_ = true;
    };
    parts.updates = std::make_unique<UpdateController>(model, Clock::system(), std::move(updating));
    parts.compute = std::make_unique<Compute>(model, Clock::system());
    parts.engine = std::make_unique<Engine>(model, parts.compute.get());
    controller_
        = std::make_unique<AppController>(std::move(parts), surroundings_.confirm, surroundings_.tell);
    AppController* controller = controller_.get();
    StartupTimes::mark("controller made");

    mainWindow_ = std::make_unique<MainWindowController>(controller);
    StartupTimes::mark("main window built");
    mainWindow_->tell = surroundings_.tell;
    controller->showMainWindow = [self] {
        if (self && self->mainWindow_)
            self->mainWindow_->showWindow();
    };
    controller->hideMainWindow = [self] {
        if (self && self->mainWindow_)
            self->mainWindow_->hideWindow();
    };
    controller->closeMainWindow = [self] {
        if (self && self->mainWindow_)
            self->mainWindow_->closeWindow();
    };
    controller->fitMainWindow = [self] {
        if (self && self->mainWindow_ && self->controller_)
            self->mainWindow_->fit(
                self->controller_->model().settings().participantsOpen, self->controller_->faceButtonsWidth);
    };
    controller->fitMainWindow();

    // The program's icon stands in for a live tile: the tray and the title row show the mark.
    QApplication::setWindowIcon(mainWindow_->window()->windowIcon());

    if (Compute* compute = controller->compute()) {
        connect(compute, &Compute::activity, &controller->mood(), &Mood::setDancing);
        // Each time the requests in flight fall back to none, what their readings freed goes back.
        freedMemory_ = std::make_unique<FreedMemory>(Clock::system());
        connect(compute, &Compute::activity, this, [this](bool active) {
            if (!active)
                freedMemory_->settled();
        });
    }

    controller->applySurface();
    // Entries a newer version wrote stay in their documents, out of use; the log says which.
    if (DebugLog* log = DebugLog::shared(); log && model->store()) {
        for (const QString& entry : model->store()->entriesSetAside())
            log->line(QStringLiteral("Kept, not used (written by a newer version?): ") + entry);
    }

    QPointer<AppModel> weakModel(model);
    controller->engine().setOnSent([weakModel](const QUuid& behavior, const QByteArray& png) {
        if (!weakModel || !weakModel->training())
            return;
        Training& training = *weakModel->training();
        if (training.mode() != Training::Mode::refine(behavior))
            return;
        training.add({ QUuid::createUuid(), png, QDateTime::currentDateTimeUtc(), false });
    });

    if (Covering* covering = surroundings_.covering)
        controller->mood().followCovering(*covering);

    StartupTimes::mark("hooks made");
    mainWindow_->setMenuBar(buildMainMenu());
    StartupTimes::mark("menu built");
    model->setOnLanguageChange([self] {
        if (self && self->mainWindow_)
            self->mainWindow_->setMenuBar(self->buildMainMenu());
    });

    controller->showMainWindow();
    StartupTimes::mark("main window shown");
    // After the window, which it does not change: asking the desktop for its tray takes a round trip.
    statusItem_ = std::make_unique<StatusItemController>(controller, [self] {
        if (self)
            self->requestQuit();
    });
    StartupTimes::mark("tray item made");
    // The windows' mark views follow every frame themselves; only the tray's icon waits for shell
    // frames, and without a tray nothing does.
    if (statusItem_->item()) {
        controller->mood().setOnShellFrame([self](const QList<double>& levels) {
            if (self && self->statusItem_)
                self->statusItem_->show(levels);
        });
    }
    controller->windows = surroundings_.windows;
    controller->floating().setDesktop(
        { surroundings_.windows, surroundings_.frontWindow, surroundings_.activations });
    controller->floating().restore();
    controller->stopKey().setListener(surroundings_.stopKeyListener);
    controller->stopKey().install();

    tellSetAside();
    // The answer may have come from the terminate signal instead of the user.
    if (leavingRegardless_)
        return true;

    controller->engine().setCapture(surroundings_.capture);
    controller->engine().setIdleClock(surroundings_.idleClock);
    controller->engine().hands().setDesktop(
        { surroundings_.windows, surroundings_.frontWindow, surroundings_.input, surroundings_.capture });
    controller->engine().sync();
    controller->outlines().sync();
    // Act is kept with each behavior, so a behavior may act again after a restart without anyone
    // having asked it to in this run: say so once, with the way to stop it at hand.
    if (const std::optional<Notice> acting = controller->actingAgain()) {
        QPointer<AppController> weakController(controller);
        surroundings_.offer(*acting, [weakController] {
            if (weakController)
                weakController->stopActing();
        });
    }
    QPointer<Engine> weakEngine(&controller->engine());
    model->setOnNamesChange([weakEngine](const IdSet& named) {
        if (weakEngine)
            weakEngine->namesChanged(named);
    });
    // A newcomer learns at once that no model server answers, or that the one nearby does not
    // offer the default model, before drawing an area.
    controller->watchChosenServers();
    controller->updates().start();

    return true;
}

void AppDelegate::tellSetAside()
{
    const Store* store = controller_->store();
    if (!store)
        return;
    for (const Notice& notice : Alerts::unreadable(store->setAside(), store->keptInPlace()))
        surroundings_.tell(notice);
}

QMenuBar* AppDelegate::buildMainMenu()
{
    auto* bar = new MenuBar();
    AppController* controller = controller_.get();
    QPointer<AppDelegate> self(this);

    QMenu* app = bar->addMenu(QStringLiteral("Tovanel"));
    item(app, L10n::text(QStringLiteral("About Tovanel")), {}, [] {
        // A notice of our own: its OK is the interface language's, not Qt's.
        Alerts::tellModally({ QStringLiteral("Tovanel ") + QApplication::applicationVersion(), {}, {},
            Notice::Level::information });
    });
    app->addSeparator();
    item(app, L10n::text(QStringLiteral("Settings…")), QKeySequence(Qt::CTRL | Qt::Key_Comma),
        [controller] { controller->openSettings(); });
    checkItem_ = item(app, L10n::text(QStringLiteral("Check for Updates…")), {}, [self] {
        if (self && self->controller_ && self->updateRow_)
            self->controller_->updates().choose(*self->updateRow_);
    });
    item(app, L10n::text(QStringLiteral("Traffic")), {}, [controller] { controller->showTraffic(); });
    app->addSeparator();
    // As the close button: without a tray to bring it back from, the window goes to the task list.
    item(app, L10n::text(QStringLiteral("Hide Tovanel")), QKeySequence(Qt::CTRL | Qt::Key_H),
        [controller] { controller->closeMainWindow(); });
    app->addSeparator();
    item(app, L10n::text(QStringLiteral("Quit Tovanel")), QKeySequence(Qt::CTRL | Qt::Key_Q), [self] {
        if (self)
            self->requestQuit();
    });
    connect(app, &QMenu::aboutToShow, this, &AppDelegate::refreshUpdateItem);

    QMenu* edit = bar->addMenu(L10n::text(QStringLiteral("Edit")));
    item(edit, L10n::text(QStringLiteral("Undo")), QKeySequence::Undo, [] { onFocus("undo"); });
    item(edit, L10n::text(QStringLiteral("Redo")), QKeySequence::Redo, [] { onFocus("redo"); });
    edit->addSeparator();
    item(edit, L10n::text(QStringLiteral("Cut")), QKeySequence::Cut, [] { onFocus("cut"); });
    item(edit, L10n::text(QStringLiteral("Copy")), QKeySequence::Copy, [] { onFocus("copy"); });
    item(edit, L10n::text(QStringLiteral("Paste")), QKeySequence::Paste, [] { onFocus("paste"); });
    item(edit, L10n::text(QStringLiteral("Select All")), QKeySequence::SelectAll,
        [] { onFocus("selectAll"); });
    // The text fields answer these keys themselves; the menu's keys serve only the menu.
    for (QAction* action : edit->actions())
        action->setShortcutContext(Qt::WidgetShortcut);

    QMenu* window = bar->addMenu(L10n::text(QStringLiteral("Window")));
    item(window, L10n::text(QStringLiteral("Minimize")), QKeySequence(Qt::CTRL | Qt::Key_M), [] {
        if (QWidget* active = QApplication::activeWindow())
            active->showMinimized();
    });
    item(window, L10n::text(QStringLiteral("Maximize")), {}, [] {
        if (QWidget* active = QApplication::activeWindow())
            active->isMaximized() ? active->showNormal() : active->showMaximized();
    });
    // The menu bar stands in the main window alone, but the keys of the application and Window
    // menus belong to the whole program, as a desktop's application menu: Quit, Settings, Hide and
    // Minimize answer in every window of Tovanel (the Edit keys stay with the text fields).
    for (QMenu* whole : { app, window }) {
        for (QAction* action : whole->actions())
            action->setShortcutContext(Qt::ApplicationShortcut);
    }
    // The open windows, listed as the menu opens.
    QAction* windowsStart = window->addSeparator();
    connect(window, &QMenu::aboutToShow, window, [window, windowsStart] {
        const QList<QAction*> all = window->actions();
        for (qsizetype i = all.indexOf(windowsStart) + 1; i < all.size(); ++i) {
            window->removeAction(all.at(i));
            all.at(i)->deleteLater();
        }
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || top->windowTitle().isEmpty() || qobject_cast<QMenu*>(top))
                continue;
            QPointer<QWidget> target(top);
            window->addAction(closureMenuItem(top->windowTitle(), window, [target] {
                if (!target)
                    return;
                target->showNormal();
                target->raise();
                target->activateWindow();
            }));
        }
    });
    return bar;
}

void AppDelegate::refreshUpdateItem()
{
    if (!controller_ || !checkItem_)
        return;
    const UpdateController& updates = controller_->updates();
    updateRow_ = UpdateMenuRow::reading(updates.state(), updates.failedOffered());
    checkItem_->setText(updateRow_->title);
    checkItem_->setEnabled(updateRow_->enabled);
}

void AppDelegate::requestQuit()
{
    if (shouldTerminate())
        QCoreApplication::quit();
}

bool AppDelegate::shouldTerminate()
{
    if (leavingRegardless_ || !controller_)
        return true;
    const std::shared_ptr<Training> training = controller_->model().training();
    if (!training)
        return true;
    return training->confirmLeave();
}

void AppDelegate::willTerminate()
{
    if (controller_ && controller_->model().store())
        controller_->model().store()->flush();
    if (mainWindow_)
        mainWindow_->saveFrame();
}

void AppDelegate::reopen()
{
    if (controller_)
        controller_->showMainWindow();
}

void AppDelegate::leaveRegardless()
{
    leavingRegardless_ = true;
    requestQuit();
}

void AppDelegate::prepareForShutdown(bool starting)
{
    if (starting)
        leaveRegardless();
}

} // namespace tovanel
