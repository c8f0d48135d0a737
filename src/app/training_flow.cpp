// The application controller's side of training: making a new behavior from its area to its first
// watch, opening the training of a stored behavior or of its settings draft, and saving, cancelling
// and ending every training.
#include "app/app_controller.h"

#include "base/clock.h"
#include "capture/capture.h"
#include "compute/picture.h"
#include "engine/engine.h"
#include "exploring/records.h"
#include "model/app_model.h"
#include "store/store.h"
#include "text/l10n.h"
#include "training/training.h"
#include "training/training_services.h"
#include "ui/area_picker/area_picker.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>

namespace tovanel {

namespace {

// What a new behavior is called until the user names it: after the window it watches.
QString firstName(const Area& area)
{
    if (area.basis == Area::Basis::screen)
        return L10n::text(QStringLiteral("Screen area"));
    if (!area.window)
        return L10n::text(QStringLiteral("Window"));
    return area.window->title.isEmpty() ? area.window->appName : area.window->title;
}

Result<QImage, CaptureFailure> snapshotOf(const Engine& engine, const Area& area)
{
    // Where no window system can be read there is nothing to take, as when the permission is off.
    const Capture* capture = engine.capture();
    if (!capture)
        return CaptureFailure::permission();
    Result<Capture::Snapshot, CaptureFailure> taken = capture->snapshot(area);
    if (!taken)
        return taken.failure();
    return std::move(taken).value().image;
}

// The compiled rules go with instructions only when they were made from exactly those.
std::optional<Compiled> compiledFor(const Training& training)
{
    const std::optional<Compiled>& compiled = training.compiled();
    if (compiled && compiled->source == training.instructions())
        return compiled;
    return std::nullopt;
}

// A draft's training hands back to the settings page of its behavior, whose draft stays open.
void returnToDraft(AppModel& model, Training& training, const QUuid& behavior)
{
    training.stop();
    model.setTraining(nullptr);
    model.setRoute(Route::behaviorSettings(behavior));
}

} // namespace

TrainingServices AppController::trainingServices()
{
    TrainingServices services;
    services.model = model_.get();
    services.engine = engine_.get();
    services.compute = compute_.get();
    services.records = &records();
    services.clock = &engine_->clock();
    QPointer<AppController> self(this);
    services.snapshot = [self](const Area& area) -> Result<QImage, CaptureFailure> {
        if (!self)
            return CaptureFailure::permission();
        return snapshotOf(*self->engine_, area);
    };
    services.doCommand = [self](const QString& text, const QUuid& behavior, TrainingServices::Report report) {
        if (self)
            self->doCommand(text, behavior, std::move(report));
    };
    services.endLoop = [self](const QUuid& behavior) {
        if (self)
            self->endLoop(behavior);
    };
    services.confirm = [self](const QString& message, const QString& informative, const QString& stay,
                           const QString& leave) {
        return self && self->confirm_(Question { message, informative, stay, leave });
    };
    return services;
}

void AppController::areaChosen(
    BehaviorKind kind, const Project& project, const Area& area, const QByteArray& png)
{
    // Only one training runs; one left behind would keep asking the model.
    if (const std::shared_ptr<Training> running = model_->training())
        running->stop();
    const QString name = firstName(area);
    NewBehavior made;
    made.kind = kind;
    made.project = project.id;
    made.area = area;
    made.name = name;
    made.minSeconds = 3;
    made.maxSeconds = 3;
    model_->setNewBehavior(made);

    QList<Shot> shots;
    if (!png.isEmpty())
        shots.append(Shot { QUuid::createUuid(), png, engine_->clock().wallNow(), false });
    auto training = std::make_shared<Training>(trainingServices(), Training::Mode::fresh(), kind, name, area,
        QString(), std::move(shots), std::nullopt, std::nullopt);
    model_->setTraining(training);
    model_->setRoute(Route::training());
    training->open();
}

void AppController::trainingBack()
{
    const std::shared_ptr<Training> training = model_->training();
    const std::optional<NewBehavior> before = model_->newBehavior();
    if (!training || !before || pickerAgain_)
        return;
    pickerAgain_ = std::make_unique<AreaPicker>(L10n::text(QStringLiteral("New behavior")),
        L10n::text(QStringLiteral("1 of 3 · Choose the area")), L10n::text(QStringLiteral("Next: train")));
    hideMainWindow();
    QPointer<AppController> self(this);
    const std::weak_ptr<Training> weak = training;
    pickerAgain_->begin(before->area, [self, weak, made = *before](std::optional<AreaPicker::Chosen> chosen) {
        if (!self)
            return;
        // The picker may be the caller of this very completion: let it return before it goes.
        AreaPicker* done = self->pickerAgain_.release();
        QMetaObject::invokeMethod(
            self, [done] { delete done; }, Qt::QueuedConnection);
        self->showMainWindow();
        if (chosen)
            self->pickedAgain(weak, made, chosen->area, chosen->png);
        else
            self->pickedAgain(weak, made, std::nullopt, {});
    });
}

void AppController::pickedAgain(const std::weak_ptr<Training>& weak, const NewBehavior& before,
    const std::optional<Area>& area, const QByteArray& png)
{
    const std::shared_ptr<Training> training = weak.lock();
    if (!training || model_->training() != training)
        return;
    if (!area) {
        if (training->confirmLeave())
            endTraining();
        return;
    }
    // The name stays the one the behavior had: the user may have chosen it already.
    NewBehavior moved = before;
    moved.area = *area;
    model_->setNewBehavior(moved);
    training->setArea(*area);
    if (!png.isEmpty())
        training->add(Shot { QUuid::createUuid(), png, engine_->clock().wallNow(), false });
    training->setShown(int(training->shots().size()) - 1);
}

void AppController::startWatching()
{
    const std::shared_ptr<Training> training = model_->training();
    const std::optional<NewBehavior> made = model_->newBehavior();
    if (!training || !made)
        return;
    if (!training->problems().isEmpty())
        return;
    // Without its project the behavior has nowhere to go; the training stays, with all it holds.
    const auto tellGone = [this, &made] {
        tell_(Notice { L10n::text(QStringLiteral("{name} cannot start watching"),
                           { { QStringLiteral("name"), made->name } }),
            L10n::text(QStringLiteral(
                "Its project was removed while it was being made, so there is nowhere to keep it.")),
            {}, Notice::Level::warning });
    };
    if (!model_->project(made->project)) {
        tellGone();
        return;
    }
    if (!training->confirmLeave())
        return;

    Behavior behavior;
    behavior.id = QUuid::createUuid();
    behavior.name = made->name;
    behavior.kind = made->kind;
    behavior.area = training->area();
    behavior.minSeconds = made->minSeconds;
    behavior.maxSeconds = std::max(made->minSeconds, made->maxSeconds);
    behavior.watching = true;
    behavior.instructions = training->instructions();
    behavior.refineModel = training->refineModel();
    behavior.refineThinking = training->refineThinking();
    behavior.act = false;
    behavior.notInUse = NotInUse::bringForward;
    behavior.compiled = compiledFor(*training);
    behavior.showArea = false;
    behavior.onDemand = false;
    // The leave question may have let the project go meanwhile.
    const std::optional<Behavior> stored = model_->addBehavior(behavior, made->project);
    if (!stored) {
        tellGone();
        return;
    }
    if (Store* store = model_->store())
        for (const Shot& shot : training->shots())
            store->keepSnapshot(shot.png, stored->id, shot.time);
    endTraining();
    engine_->sync();
}

void AppController::endTraining()
{
    // The flags window closes by itself once the model holds another training or none.
    if (const std::shared_ptr<Training> training = model_->training())
        training->stop();
    model_->setTraining(nullptr);
    model_->setNewBehavior(std::nullopt);
    model_->setRoute(Route::behaviors());
}

void AppController::trainingCancel()
{
    const std::shared_ptr<Training> training = model_->training();
    if (!training || !training->confirmLeave())
        return;
    const Training::Mode mode = training->mode();
    if (mode.kind == Training::Mode::Kind::draft)
        returnToDraft(*model_, *training, mode.behavior);
    else
        endTraining();
}

void AppController::trainingSave()
{
    const std::shared_ptr<Training> training = model_->training();
    if (!training)
        return;
    if (!training->problems().isEmpty()) {
        QApplication::beep();
        return;
    }
    if (!training->confirmLeave())
        return;
    const Training::Mode mode = training->mode();
    const QString instructions = training->instructions();
    const std::optional<Compiled> compiled = compiledFor(*training);
    switch (mode.kind) {
    case Training::Mode::Kind::refine: {
        const std::optional<Behavior> before = model_->behavior(mode.behavior);
        model_->updateBehavior(mode.behavior, [&](Behavior& b) {
            b.instructions = instructions;
            if (compiled)
                b.compiled = compiled;
        });
        endTraining();
        // Unchanged instructions leave the kept messages and the rules as they were.
        if (!before || before->instructions != instructions) {
            regroup(mode.behavior);
            instructionsSaved(mode.behavior);
        }
        return;
    }
    case Training::Mode::Kind::draft:
        // The draft is stored, or not, from its settings page.
        model_->changeBehaviorDraft([&](BehaviorDraft& draft) {
            draft.instructions = instructions;
            if (compiled)
                draft.compiled = compiled;
        });
        returnToDraft(*model_, *training, mode.behavior);
        return;
    case Training::Mode::Kind::fresh:
        // A new behavior is stored when it starts watching.
        return;
    }
}

QList<Shot> AppController::keptShots(const QUuid& behavior) const
{
    QList<Shot> shots;
    const Store* store = model_->store();
    if (!store)
        return shots;
    // Files that are gone, cut short or sealed with another key are left out without a word.
    for (const QString& path : store->keptSnapshotFiles(behavior))
        if (std::optional<Store::KeptSnapshot> kept = store->openKeptSnapshot(path))
            shots.append(Shot { QUuid::createUuid(), std::move(kept->png), kept->time, false });
    return shots;
}

void AppController::refineInstructions(const Behavior& behavior, bool draft)
{
    // A second training would replace the first with its tasks still running; a second click while
    // this one opens would open it twice.
    if (model_->training() || openingTraining_)
        return;
    openingTraining_ = true;
    const auto opened = qScopeGuard([this] { openingTraining_ = false; });

    const Behavior stored = model_->behavior(behavior.id).value_or(behavior);
    const std::optional<BehaviorDraft> settingsDraft = draft ? model_->behaviorDraft() : std::nullopt;
    const QString name = settingsDraft ? settingsDraft->name : stored.name;
    const Area area = settingsDraft ? settingsDraft->area : stored.area;
    const QString instructions = settingsDraft ? settingsDraft->instructions : stored.instructions;

    QList<Shot> shots = keptShots(stored.id);
    std::optional<Shot> fresh;
    std::optional<QString> failure;
    QString nothingReason;
    const Result<QImage, CaptureFailure> taken = snapshotOf(*engine_, area);
    if (!taken) {
        failure = taken.failure().reason();
        nothingReason = *failure;
    } else if (const std::optional<QByteArray> png = Picture::png(taken.value())) {
        fresh = Shot { QUuid::createUuid(), *png, engine_->clock().wallNow(), false };
        shots.append(*fresh);
    } else {
        nothingReason = L10n::text(QStringLiteral("The snapshot could not be encoded as PNG"));
    }
    if (shots.isEmpty()) {
        tell_(Notice { L10n::text(QStringLiteral("There is nothing to train on")),
            L10n::text(QStringLiteral("This behavior has no snapshot kept, and none can be taken: {reason}."),
                { { QStringLiteral("reason"), nothingReason } }),
            {}, Notice::Level::warning });
        return;
    }

    const Training::Mode mode = draft ? Training::Mode::draft(stored.id) : Training::Mode::refine(stored.id);
    auto training = std::make_shared<Training>(trainingServices(), mode, stored.kind, name, area,
        instructions, std::move(shots), stored.refineModel, stored.refineThinking);
    if (failure)
        training->setTakeProblem(L10n::text(
            QStringLiteral("Take snapshot can't: {reason}"), { { QStringLiteral("reason"), *failure } }));
    // Kept at once, whether or not the training is saved; a draft's new area keeps nothing.
    if (fresh)
        training->keepForBehavior(*fresh);
    model_->setTraining(training);
    model_->setRoute(Route::training());
}

} // namespace tovanel
