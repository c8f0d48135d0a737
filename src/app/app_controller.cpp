#include "app/app_controller.h"

#include "app/exploring_host.h"
#include "app/floating_windows.h"
#include "app/qt_texts.h"
#include "compute/compute.h"
#include "compute/provider.h"
#include "compute/server_watch.h"
#include "engine/engine.h"
#include "exploring/exploration.h"
#include "exploring/records.h"
#include "identification/stop_key.h"
#include "model/app_model.h"
#include "platform/awake.h"
#include "platform/session.h"
#include "store/debug_log.h"
#include "store/store.h"
#include "text/l10n.h"
#include "training/training.h"
#include "translation/reply.h"
#include "ui/area_picker/area_outlines.h"
#include "ui/area_picker/area_picker.h"
#include "ui/exploring/explore_window_controller.h"
#include "ui/flags/data_view.h"
#include "ui/flags/small_window.h"
#include "ui/main/mood.h"
#include "ui/theme.h"
#include "ui/traffic/traffic_window_controller.h"
#include "update/update_controller.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tovanel {

namespace {

// Screen capture needs no permission on X11; a session that keeps other programs' windows from
// this one counts as the missing permission.
bool mayCaptureScreen()
{
    return !sessionWithholdsWindows().has_value();
}

} // namespace

AppController::AppController(Parts parts, Confirm confirm, Tell tell, QObject* parent)
    : QObject(parent)
    , store_(std::move(parts.store))
    , model_(std::move(parts.model))
    , updates_(std::move(parts.updates))
    , compute_(std::move(parts.compute))
    , engine_(std::move(parts.engine))
    , mood_(std::make_unique<Mood>())
    , awake_(std::make_unique<Awake>())
    , confirm_(std::move(confirm))
    , tell_(std::move(tell))
{
    if (!updates_)
        updates_ = std::make_unique<UpdateController>(model_.get());
    if (!engine_)
        engine_ = std::make_unique<Engine>(model_.get(), compute_.get());

    // The interface reads in its language's direction and draws Han characters in its language's
    // forms; texts from outside (chat lines, replies, the training transcript) are still laid out
    // each by its own direction where they show.
    if (model_) {
        const auto followDirection = [] {
            QGuiApplication::setLayoutDirection(L10n::rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
            Theme::followLanguage();
        };
        followDirection();
        connect(model_.get(), &AppModel::settingsChanged, this, followDirection);

        // The traffic, data and flags windows make their texts once; open ones are made again in
        // a new language (the main, floating and exploring windows rebuild their own contents).
        // After the change has been told to everyone, as the main window does.
        connect(model_.get(), &AppModel::settingsChanged, this,
            [this, language = model_->settings().mainLanguage]() mutable {
                if (model_->settings().mainLanguage == language)
                    return;
                language = model_->settings().mainLanguage;
                QTimer::singleShot(0, this, [this] {
                    if (trafficWindow_) {
                        const bool shown = trafficWindow_->window()->isVisible();
                        trafficWindow_.reset();
                        if (shown)
                            showTraffic();
                    }
                    for (const QUuid& id : dataWindows_.keys()) {
                        QPointer<QWidget> old = dataWindows_.take(id);
                        const std::optional<Behavior> behavior = model_->behavior(id);
                        if (!old)
                            continue;
                        const QRect frame = old->geometry();
                        delete old.data();
                        if (!behavior)
                            continue;
                        showData(*behavior);
                        if (QWidget* made = dataWindows_.value(id))
                            made->setGeometry(frame);
                    }
                    if (flagsWindow_) {
                        const QRect frame = flagsWindow_->geometry();
                        delete flagsWindow_.data();
                        if (Training* training = model_->training().get()) {
                            showFlags(*training);
                            if (flagsWindow_)
                                flagsWindow_->setGeometry(frame);
                        }
                    }
                });
            });
    }

    // Qt's own buttons and menus speak the interface language too.
    if (model_)
        new QtTexts(model_.get(), this);

    // A server may echo a key back in an error text; the debug log must never write one out, so it
    // always knows the keys of the providers as they stand.
    if (model_) {
        const auto tellKeys = [model = model_.get()] {
            QStringList keys;
            for (const Provider& provider : model->settings().providers) {
                if (provider.key && !provider.key->isEmpty())
                    keys.append(*provider.key);
            }
            DebugLog::instance().setSecrets(keys);
        };
        tellKeys();
        connect(model_.get(), &AppModel::settingsChanged, this, tellKeys);
    }
}

AppController::~AppController()
{
    // A loop woken now ends without touching anything: it sees its token cancelled first.
    for (const CancelToken& loop : std::as_const(refineLoops_))
        loop.cancel();
    refineLoops_.clear();
    for (const QPointer<QWidget>& window : std::as_const(dataWindows_))
        delete window.data();
    dataWindows_.clear();
    delete flagsWindow_.data();
    // The windows first: they may still reach the model while they close.
    exploreWindow_.reset();
    exploration_.reset();
    trafficWindow_.reset();
    picker_.reset();
    pickerAgain_.reset();
    // The floating panels show the model, the engine and the replies through this controller, and
    // one still on screen hides as it goes: they go while all of that is whole.
    floating_.reset();
}

FloatingWindows& AppController::floating()
{
    if (!floating_)
        floating_ = std::make_unique<FloatingWindows>(this);
    return *floating_;
}

StopKey& AppController::stopKey()
{
    if (!stopKey_) {
        QPointer<AppController> self(this);
        stopKey_ = std::make_unique<StopKey>([self] {
            if (self)
                self->stopActing();
        });
    }
    return *stopKey_;
}

AreaOutlines& AppController::outlines()
{
    if (!outlines_)
        outlines_ = std::make_unique<AreaOutlines>(model_.get());
    return *outlines_;
}

Records& AppController::records()
{
    if (records_)
        return *records_;
    Store* store = model_->store();
    const qsizetype setAside = store ? store->setAside().size() : 0;
    const qsizetype keptInPlace = store ? store->keptInPlace().size() : 0;
    records_ = std::make_unique<Records>(store);
    // Read long after the start-up notice named what it found unreadable: the user learns of this
    // one the same way, once the step that first needed the records is over.
    if (store) {
        const QList<Notice> notices
            = Alerts::unreadable(store->setAside().mid(setAside), store->keptInPlace().mid(keptInPlace));
        for (const Notice& notice : notices) {
            QPointer<AppController> self(this);
            QTimer::singleShot(0, this, [self, notice] {
                if (self)
                    self->tell_(notice);
            });
        }
    }
    return *records_;
}

void AppController::bringForward(QWidget* window)
{
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

void AppController::openSettings()
{
    showMainWindow();
    AppModel& model = *model_;
    if (model.route() == Route::settings()) {
        model.setRoute(Route::settings());
        return;
    }
    settingsOpened();
    const Route::Page page = model.route().page();
    const bool comeBack
        = page == Route::Page::training || page == Route::Page::schedule || model.behaviorDraft();
    model.setSettingsReturn(comeBack ? model.route() : Route::behaviors());
    model.setRoute(Route::settings());
}

Reply& AppController::mainReply(const QUuid& behavior)
{
    Reply*& reply = mainReplies_[behavior];
    if (!reply)
        reply = compute_ ? new Reply(compute_->clock(), this) : new Reply(this);
    return *reply;
}

void AppController::applySurface()
{
    const Settings& settings = model_->settings();
    awake_->set(settings.keepAwake);
    mood_->configure(settings.animateIcon, settings.keepAwake);
    QString folder;
    if (model_->store())
        folder = model_->store()->directory();
    else
        folder = Store::defaultDirectory().value_or(QString());
    if (!folder.isEmpty() || !settings.debugLogging)
        DebugLog::instance().set(settings.debugLogging, folder);
}

void AppController::showTraffic()
{
    if (!trafficWindow_)
        trafficWindow_ = std::make_unique<TrafficWindowController>(compute_ ? &compute_->traffic() : nullptr);
    trafficWindow_->showWindow();
}

void AppController::confirmRemove(const Project& project)
{
    const qsizetype count = project.behaviors.size();
    const L10n::Values values { { QStringLiteral("project"), project.name } };
    const Question question = count > 0
        ? Alerts::removal(
            L10n::counted(QStringLiteral("Remove {project} and its {count} behaviors?"), count, values),
            L10n::text(QStringLiteral("Everything they have learned is removed.")))
        : Alerts::removal(L10n::text(QStringLiteral("Remove {project}?"), values), std::nullopt);
    if (!confirm_(question))
        return;
    // The alert ran a nested event loop: read the project again by its id.
    const std::optional<Project> current = model_->project(project.id);
    const QList<Behavior> going = current ? current->behaviors : project.behaviors;
    for (const Behavior& behavior : going)
        records().drop(ExploreLevel::behavior(behavior.id).key());
    records().drop(ExploreLevel::project(project.id).key());
    model_->removeProject(project.id);
    engine_->sync();
    outlines().sync();
}

void AppController::confirmRemove(const Behavior& behavior)
{
    const Question question = Alerts::removal(
        L10n::text(QStringLiteral("Remove {behavior}?"), { { QStringLiteral("behavior"), behavior.name } }),
        L10n::text(QStringLiteral("Everything it has learned is removed.")));
    if (!confirm_(question))
        return;
    if (model_->behaviorDraft() && model_->behaviorDraft()->id == behavior.id) {
        model_->setBehaviorDraft(std::nullopt);
        model_->setRoute(Route::behaviors());
    }
    model_->removeBehavior(behavior.id);
    records().drop(ExploreLevel::behavior(behavior.id).key());
    engine_->sync();
    outlines().sync();
}

void AppController::addBehavior(BehaviorKind kind, const Project& project)
{
    if (picker_)
        return;
    if (!mayCaptureScreen()) {
        tellSnapshotsWithheld();
        return;
    }
    picker_ = std::make_unique<AreaPicker>(L10n::text(QStringLiteral("New behavior")),
        L10n::text(QStringLiteral("1 of 3 · Choose the area")), L10n::text(QStringLiteral("Next: train")));
    hideMainWindow();
    QPointer<AppController> self(this);
    picker_->begin(std::nullopt, [self, kind, project](std::optional<AreaPicker::Chosen> chosen) {
        if (!self)
            return;
        // The picker may be the caller of this very completion: let it return before it goes.
        AreaPicker* done = self->picker_.release();
        QMetaObject::invokeMethod(
            self, [done] { delete done; }, Qt::QueuedConnection);
        self->showMainWindow();
        if (chosen)
            self->areaChosen(kind, project, chosen->area, chosen->png);
    });
}

void AppController::tellSnapshotsWithheld()
{
    // X11 has no permission to grant and no settings pane to open: the notice says what this
    // session keeps from Tovanel and what it needs instead, and offers nothing else.
    Notice notice;
    notice.message = L10n::text(QStringLiteral("Tovanel cannot take snapshots in this session"));
    notice.informative = sessionWithholdsWindows().value_or(QString());
    notice.level = Notice::Level::warning;
    tell_(notice);
}

void AppController::explore(const ExploreLevel& level)
{
    if (exploration_) {
        if (exploration_->level() == level) {
            if (exploreWindow_)
                exploreWindow_->bringForward();
            return;
        }
        const Question question = Alerts::removal(
            L10n::text(
                QStringLiteral("An exploration of {running} is running. Stop it and explore {name} instead?"),
                { { QStringLiteral("running"), Exploration::name(exploration_->level(), *model_) },
                    { QStringLiteral("name"), Exploration::name(level, *model_) } }),
            std::nullopt);
        if (!confirm_(question))
            return;
        stopExploring();
    }
    QPointer<AppController> self(this);
    exploration_ = std::make_unique<Exploration>(std::make_shared<ExploringHost>(*this), level);
    model_->setExploring(Exploration::name(level, *model_));
    Exploration* mine = exploration_.get();
    exploreWindow_ = std::make_unique<ExploreWindowController>(this, mine, [self, mine] {
        if (!self || self->exploration_.get() != mine)
            return;
        self->exploration_->stop();
        self->exploration_.reset();
        self->model_->setExploring(std::nullopt);
        // The window is closing now: let it finish before its controller goes.
        ExploreWindowController* window = self->exploreWindow_.release();
        QMetaObject::invokeMethod(
            self, [window] { delete window; }, Qt::QueuedConnection);
    });
    exploreWindow_->bringForward();
    exploration_->start();
}

void AppController::stopExploring()
{
    if (exploration_) {
        exploration_->stop();
        exploration_.reset();
    }
    model_->setExploring(std::nullopt);
    if (exploreWindow_) {
        exploreWindow_->close();
        exploreWindow_.reset();
    }
}

void AppController::saveInstructions(const QUuid& behavior, const QString& text)
{
    const std::optional<Behavior> found = model_->behavior(behavior);
    if (found && found->instructions == text)
        return;
    model_->updateBehavior(behavior, [&](Behavior& b) { b.instructions = text; });
    regroup(behavior);
    instructionsSaved(behavior);
    engine_->ensureRules(behavior, {});
}

void AppController::setParticipantsOpen(bool open)
{
    // Without a store the change holds for the run; updateSettings saves only when there is one.
    model_->updateSettings([open](Settings& settings) { settings.participantsOpen = open; });
    fitMainWindow();
}

bool AppController::ask(const QString& message, const QString& detail)
{
    return confirm_(Alerts::removal(message, detail));
}

// There is no data window yet: the menu entry stays in its place and does nothing.
void AppController::showData(const Behavior& behavior)
{
    if (QWidget* open = dataWindows_.value(behavior.id)) {
        open->raise();
        open->activateWindow();
        return;
    }
    const QString title
        = L10n::text(QStringLiteral("Data · {behavior}"), { { QStringLiteral("behavior"), behavior.name } });
    // The view stands inside the window it closes.
    auto* view = new DataView(this, behavior.id, nullptr);
    view->setClose([view] { view->window()->close(); });
    QPointer<AppController> self(this);
    const QUuid id = behavior.id;
    auto* window = new SmallWindow(title, QSize(620, 560), view, [self, id] {
        if (self)
            self->dataWindows_.remove(id);
    });
    dataWindows_.insert(id, window);
    bringForward(window);
}

QWidget* AppController::dataWindow(const QUuid& behavior) const
{
    return dataWindows_.value(behavior);
}

} // namespace tovanel
