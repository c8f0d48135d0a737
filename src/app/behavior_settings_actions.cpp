// The application controller's side of a behavior's settings page: its draft, made, checked,
// saved or given a newly drawn area.
#include "app/app_controller.h"

#include "model/app_model.h"
#include "text/l10n.h"
#include "text/references.h"
#include "ui/area_picker/area_outlines.h"
#include "ui/area_picker/area_picker.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>

namespace tovanel {

// The outlines are synced last, once the model holds the new value.
void AppController::setShowArea(const QUuid& behavior, bool on)
{
    model_->updateBehavior(behavior, [on](Behavior& b) { b.showArea = on; });
    outlines().sync();
}

// Copies the stored behavior into a draft held by the model, so that edits to the draft do not
// reach the behavior before saveSettings(). The draft is set before the route changes, so it is
// already there when the page is asked for.
void AppController::openSettings(const Behavior& behavior)
{
    BehaviorDraft draft;
    draft.id = behavior.id;
    draft.kind = behavior.kind;
    draft.name = behavior.name;
    draft.area = behavior.area;
    draft.minSeconds = behavior.minSeconds;
    draft.maxSeconds = behavior.maxSeconds;
    draft.instructions = behavior.instructions;
    draft.notInUse = behavior.notInUse;
    draft.onDemand = behavior.onDemand;
    model_->setBehaviorDraft(draft);
    model_->setRoute(Route::behaviorSettings(behavior.id));
}

// The text is judged with the behavior's name and its project's name; the project name is empty
// when the engine finds no project for the behavior.
QStringList AppController::instructionProblems(
    const QString& text, const QString& name, const QUuid& behavior) const
{
    const std::optional<Project> project = engine_->project(behavior);
    return References::problems(text, name, project ? project->name : QString());
}

void AppController::saveSettings()
{
    const std::optional<BehaviorDraft> draft = model_->behaviorDraft();
    if (!draft)
        return;
    // A copy from before the update: further down it tells whether the instructions really
    // changed.
    const std::optional<Behavior> before = model_->behavior(draft->id);
    if (!before)
        return;
    // A refused save changes nothing: the draft and the route stay, so the user can go on from the
    // text as typed.
    if (!instructionProblems(draft->instructions, draft->name, draft->id).isEmpty()) {
        QApplication::beep();
        return;
    }
    model_->renameBehavior(draft->id, draft->name);
    model_->updateBehavior(draft->id, [&draft](Behavior& b) {
        b.area = draft->area;
        // Kept with a positive size, as leaving the field would have made it.
        b.area.rect = draft->area.rect.normalized();
        b.onDemand = draft->onDemand;
        // The lower bound is settled first because the upper one is measured against it: 0.1 and
        // 0.2 become 0.25 and 0.25, while 5 and 3 become 5 and 5.
        b.minSeconds = std::max(draft->minSeconds, 0.25);
        b.maxSeconds = std::max(b.minSeconds, draft->maxSeconds);
        b.instructions = draft->instructions;
        b.notInUse = draft->notInUse;
        // Taken over only if it was compiled from exactly the text being saved; otherwise the
        // behavior keeps the compiled value it had.
        if (draft->compiled && draft->compiled->source == draft->instructions)
            b.compiled = draft->compiled;
    });
    model_->setBehaviorDraft(std::nullopt);
    model_->setRoute(Route::behaviors());
    engine_->sync();
    if (before->instructions != draft->instructions) {
        regroup(draft->id);
        instructionsSaved(draft->id);
    }
}

void AppController::drawAgain()
{
    const std::optional<BehaviorDraft> draft = model_->behaviorDraft();
    if (!draft)
        return;
    // Not the controller's open picker: making a behavior may start while this one is open.
    auto* picker = new AreaPicker(draft->name, std::nullopt, L10n::text(QStringLiteral("Done|4")));
    hideMainWindow();
    QPointer<AppController> self(this);
    QPointer<AreaPicker> held(picker);
    picker->begin(draft->area, [self, held](std::optional<AreaPicker::Chosen> chosen) {
        // The picker may be the caller of this very completion: let it return before it goes.
        if (held)
            held->deleteLater();
        if (!self)
            return;
        self->showMainWindow();
        // The draft is read anew, since it may have been edited or dropped while the picker was
        // open: only the area is replaced, and without a draft or a choice nothing is written.
        std::optional<BehaviorDraft> now = self->model().behaviorDraft();
        if (chosen && now) {
            now->area = chosen->area;
            self->model().setBehaviorDraft(now);
        }
    });
}

void AppController::openSettingsFromHere()
{
    const Route here = model_->route();
    model_->setSettingsReturn(here);
    if (here != Route::settings())
        settingsOpened();
    model_->setRoute(Route::settings());
}

} // namespace tovanel
