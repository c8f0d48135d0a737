/*
 * Builds the settings page for the behavior named by the model's open draft and keeps it in step
 * with the model. The fields write into the draft through bindings, and the model's change signals
 * lead back either to rebuild(), when the page must appear, vanish or change behavior, or to
 * refresh(), which updates the widgets in place. The kind of behavior, the title and the rules
 * come from the stored behavior, while the editable values, the problems and the completions come
 * from the draft. Widget pointers are null while no page is shown, and some stay null for certain
 * kinds of behavior, so they need a check before use.
 */
#include "ui/behavior/behavior_settings_view.h"

#include "app/app_controller.h"
#include "engine/engine.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "text/references.h"
#include "ui/behavior/behavior_forms.h"
#include "ui/behavior/identification_face.h"
#include "ui/controls/button_styles.h"
#include "ui/controls/checkbox.h"
#include "ui/controls/field_label.h"
#include "ui/controls/form_pieces.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/symbol.h"
#include "ui/controls/tint.h"
#include "ui/editor/instructions_editor.h"
#include "ui/editor/reference_notes.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tovanel {

namespace {

// A field of the open draft: reads as the draft is now, writes only while a draft is open.
template <typename T> Binding<T> draftField(AppModel* model, T BehaviorDraft::*field, T none)
{
    // Both functions hold the model and a member pointer, not the draft itself, so a binding stays
    // usable when the draft is replaced or closed. With no draft open, get gives `none`.
    return { [model, field, none] {
                return model->behaviorDraft() ? (*model->behaviorDraft()).*field : none;
            },
        [model, field](T value) {
            // The change is made on a copy that goes back whole through the setter, so the other
            // fields keep their present values and the model takes part in each edit.
            if (std::optional<BehaviorDraft> draft = model->behaviorDraft()) {
                (*draft).*field = std::move(value);
                model->setBehaviorDraft(draft);
            }
        } };
}

// The stub notes of the text's references: each distinct reference once, in order of appearance.
QStringList stubNotes(const Engine& engine, const QString& instructions, const QUuid& me)
{
    // A behavior that no project holds is still looked up, just without a project id.
    const std::optional<Project> project = engine.project(me);
    return engine.stubs(instructions, project ? std::optional<QUuid>(project->id) : std::nullopt, me);
}

} // namespace

BehaviorSettingsView::BehaviorSettingsView(AppController* controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
    // Lets the page itself take the keyboard focus, so Escape can reach keyPressEvent() when no
    // field has it.
    setFocusPolicy(Qt::StrongFocus);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    AppModel* model = &controller_->model();
    // A rebuild replaces all widgets and so loses focus and caret; it is kept for when the page
    // must appear or go, or when the draft moved to another behavior. Going from behavior A
    // straight to B leaves `wanted` and showing() both true, and the id kept in the "draftId"
    // property is what tells them apart.
    connect(model, &AppModel::behaviorDraftChanged, this, [this] {
        const std::optional<BehaviorDraft>& draft = controller_->model().behaviorDraft();
        const bool wanted = draft && controller_->model().behavior(draft->id);
        if (wanted != showing() || (draft && property("draftId").toUuid() != draft->id))
            rebuild();
        else
            refresh();
    });
    // Removing the behavior while its settings are open leaves a draft without a stored behavior:
    // the test gives false against showing() true, and rebuild() takes the page down. A mere
    // rename ends in refresh(), which sets the new title.
    connect(model, &AppModel::projectsChanged, this, [this] {
        const std::optional<BehaviorDraft>& draft = controller_->model().behaviorDraft();
        if (bool(draft && controller_->model().behavior(draft->id)) != showing())
            rebuild();
        else
            refresh();
    });
    connect(&controller_->engine(), &Engine::compilingChanged, this, &BehaviorSettingsView::refresh);
    // A draft may already be open when the view is made, and no signal would announce it.
    rebuild();
}

QString BehaviorSettingsView::title() const
{
    return title_ ? title_->text() : QString();
}

QStringList BehaviorSettingsView::offered(const QStringList& before, const BehaviorDraft& draft) const
{
    const Engine& engine = controller_->engine();
    const AppModel& model = controller_->model();
    // Cuts a project down to the ids and names that the completions work with.
    auto named = [](const Project& project) {
        NamedProject made { project.id, project.name, {} };
        for (const Behavior& behavior : project.behaviors)
            made.behaviors.append({ behavior.id, behavior.name });
        return made;
    };
    QList<NamedProject> projects;
    for (const Project& project : model.projects())
        projects.append(named(project));
    // The project that holds this behavior is handed over separately from the full list; it is
    // none when the behavior is in no project.
    const std::optional<Project> holder = engine.project(draft.id);
    // What a behavior publishes: its compiled rules' flags when it has them, else the one-part
    // references of its instructions.
    auto published = [&model](const NamedBehavior& named) {
        // The id may name a behavior that is no longer in the model; it then publishes nothing.
        const std::optional<Behavior> behavior = model.behavior(named.id);
        if (!behavior)
            return QStringList();
        if (behavior->compiled) {
            QStringList names;
            for (const FlagSpec& spec : behavior->compiled->publishes)
                names.append(spec.name);
            return names;
        }
        return References::own(behavior->instructions);
    };
    // The behavior's own references are taken from the draft, so names typed but not yet saved are
    // offered too.
    return References::offered(before, References::own(draft.instructions),
        holder ? std::optional<NamedProject>(named(*holder)) : std::nullopt, projects, draft.id, published);
}

// Shared by Cancel, the back button and Escape. Nothing needs undoing, since the edits were made
// in the draft and the stored behavior was not touched.
void BehaviorSettingsView::cancelDraft()
{
    controller_->model().setBehaviorDraft(std::nullopt);
    controller_->model().setRoute(Route::behaviors());
}

void BehaviorSettingsView::keyPressEvent(QKeyEvent* event)
{
    // Escape reaches here only when nothing inside took it: an open completion list closes first.
    if (event->key() == Qt::Key_Escape && showing()) {
        // Accepting the event keeps the same key press from going on to the parent widgets.
        // Without a page the key takes the default path instead.
        cancelDraft();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Takes down the old page, then builds a new one if the draft's behavior is stored. It sets up
// structure and connections, and leaves the values that follow the draft to refresh() at the end.
void BehaviorSettingsView::rebuild()
{
    if (content_) {
        content_->hide();
        // This can run inside a click on one of the page's own buttons, by way of cancelDraft(),
        // so the widgets must outlive the call. Hiding them at once keeps the old page out of
        // sight and out of the layout's space until the event loop deletes it.
        content_->deleteLater();
        // All pointers are cleared together, because showing() tests content_ and the accessors
        // would otherwise hand out widgets about to be deleted.
        content_ = nullptr;
        title_ = nullptr;
        name_ = nullptr;
        area_ = nullptr;
        schedule_ = nullptr;
        onDemand_ = nullptr;
        notInUse_ = nullptr;
        editor_ = nullptr;
        notes_ = nullptr;
        rules_ = nullptr;
        languages_ = nullptr;
        save_ = cancel_ = back_ = nullptr;
    }
    AppModel* model = &controller_->model();
    const std::optional<BehaviorDraft> draft = model->behaviorDraft();
    const std::optional<Behavior> stored = draft ? model->behavior(draft->id) : std::nullopt;
    // Set before the early return, so the next draft signal compares with the present state even
    // when no page is built.
    setProperty("draftId", draft ? draft->id : QUuid());
    if (!stored)
        return;

    content_ = new QWidget(this);
    layout()->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(content_);
    header->setFixedHeight(64);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24 - 14, 0, 24, 0);
    headerRow->setSpacing(16);
    back_ = OutlineButtonStyle::apply(new QPushButton(header));
    back_->setIcon(Symbol::icon(Symbol::chevronBack(), 13, Theme::text()));
    back_->setFixedSize(34, 34);
    connect(back_, &QPushButton::clicked, this, &BehaviorSettingsView::cancelDraft);
    headerRow->addWidget(back_);
    // The heading shows the stored name, so typing in the name field does not change it.
    title_ = new PlainLabel(stored->name, header);
    title_->setFont(Theme::heading());
    title_->setContentsMargins(14, 0, 0, 0);
    tint(title_, QPalette::WindowText, Theme::text());
    headerRow->addWidget(title_);
    headerRow->addWidget(
        themedText(L10n::text(QStringLiteral("Behavior settings")), Theme::body(), Theme::quiet(), header));
    headerRow->addStretch(1);
    column->addWidget(header);
    column->addWidget(ruleLine(content_));

    auto* scroll = new QScrollArea(content_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* bodyWidget = new QWidget(scroll);
    auto* body = new QHBoxLayout(bodyWidget);
    body->setContentsMargins(28, 28, 28, 28);
    body->setSpacing(48);

    auto* left = new QWidget(bodyWidget);
    left->setFixedWidth(420);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(28);
    name_ = new NameField(draftField<QString>(model, &BehaviorDraft::name, {}), left);
    leftColumn->addWidget(name_);
    area_ = new AreaFields(controller_, left);
    leftColumn->addWidget(area_);
    auto* scheduleBlock = new QVBoxLayout;
    scheduleBlock->setSpacing(10);
    // The fallback of 0.25 is the smallest number of seconds the schedule fields accept, so the
    // bindings give a valid value even without a draft.
    schedule_ = new ScheduleFields(draftField<double>(model, &BehaviorDraft::minSeconds, 0.25),
        draftField<double>(model, &BehaviorDraft::maxSeconds, 0.25), left);
    scheduleBlock->addWidget(schedule_);
    auto* demand = new QWidget(left);
    auto* demandRow = new QHBoxLayout(demand);
    demandRow->setContentsMargins(0, 0, 0, 0);
    demandRow->setSpacing(8);
    demand->setToolTip(L10n::text(QStringLiteral(
        "No snapshot on its schedule: it looks only when another behavior needs its flags, or when Act is "
        "switched on. Its schedule still gives its reading's turn and time limit.")));
    onDemand_ = new Checkbox(demand);
    connect(onDemand_, &Checkbox::set, this,
        [model](bool on) { draftField<bool>(model, &BehaviorDraft::onDemand, false).set(on); });
    demandRow->addWidget(onDemand_);
    demandRow->addWidget(
        themedText(L10n::text(QStringLiteral("On demand only")), Theme::body(), Theme::text(), demand));
    demandRow->addStretch(1);
    scheduleBlock->addWidget(demand);
    leftColumn->addLayout(scheduleBlock);
    // For other kinds notInUse_ stays null, which refresh() checks.
    if (stored->kind == BehaviorKind::identification) {
        notInUse_ = new NotInUseChoice(
            draftField<NotInUse>(model, &BehaviorDraft::notInUse, NotInUse::bringForward), left);
        leftColumn->addWidget(notInUse_);
    }
    leftColumn->addStretch(1);
    body->addWidget(left, 0, Qt::AlignTop);

    auto* right = new QVBoxLayout;
    right->setSpacing(24);
    auto* instructions = new QVBoxLayout;
    instructions->setSpacing(8);
    auto* labelRow = new QHBoxLayout;
    labelRow->addWidget(new FieldLabel(L10n::text(QStringLiteral("INSTRUCTIONS")), bodyWidget));
    labelRow->addStretch(1);
    auto* refine = plainTextButton(L10n::text(QStringLiteral("Refine with the model")), bodyWidget);
    connect(refine, &QPushButton::clicked, this,
        [this, behavior = *stored] { controller_->refineInstructions(behavior, true); });
    labelRow->addWidget(refine);
    instructions->addLayout(labelRow);
    auto* editorBox = new QWidget(bodyWidget);
    editorBox->setAutoFillBackground(true);
    tint(editorBox, QPalette::Window, Theme::field());
    auto* editorLayout = new QVBoxLayout(editorBox);
    editorLayout->setContentsMargins(6, 6, 6, 6);
    editor_ = new InstructionsEditor(editorBox);
    editorLayout->addWidget(editor_);
    editorBox->setMinimumHeight(220);
    editorBox->setToolTip(L10n::text(QStringLiteral(
        "One to a line, kept exactly as written. {{ offers the flags and behaviors that can be named.")));
    // The typed text goes into the draft, so a later refresh() hands the editor the text it
    // already holds.
    connect(editor_, &InstructionsEditor::textEdited, this, [model](const QString& typed) {
        draftField<QString>(model, &BehaviorDraft::instructions, {}).set(typed);
    });
    instructions->addWidget(editorBox, 1);
    notes_ = new ReferenceNotes(bodyWidget);
    instructions->addWidget(notes_);
    right->addLayout(instructions, 1);
    // One of languages_ and rules_ stays null, depending on the kind.
    if (stored->kind == BehaviorKind::translation) {
        languages_ = new LanguagesSummary(controller_, stored->record.languages, bodyWidget);
        right->addWidget(languages_);
    } else {
        rules_ = new WhatItWillDo(bodyWidget);
        right->addWidget(rules_);
    }
    // The left column is fixed at 420 wide, so the instructions side takes all further width.
    body->addLayout(right, 1);
    scroll->setWidget(bodyWidget);
    // The scroll area alone stretches; the header and the footer keep their 64 pixels, and Save
    // and Cancel stay in view however long the form is.
    column->addWidget(scroll, 1);
    column->addWidget(ruleLine(content_));

    auto* footer = new QWidget(content_);
    footer->setFixedHeight(64);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(24, 0, 24, 0);
    auto* remove = OutlineButtonStyle::apply(
        new QPushButton(L10n::text(QStringLiteral("Remove this behavior")), footer));
    connect(remove, &QPushButton::clicked, this,
        [this, behavior = *stored] { controller_->confirmRemove(behavior); });
    footerRow->addWidget(remove);
    footerRow->addStretch(1);
    cancel_ = OutlineButtonStyle::apply(new QPushButton(L10n::text(QStringLiteral("Cancel")), footer));
    connect(cancel_, &QPushButton::clicked, this, &BehaviorSettingsView::cancelDraft);
    footerRow->addWidget(cancel_);
    save_ = PrimaryButtonStyle::apply(new QPushButton(L10n::text(QStringLiteral("Save")), footer));
    connect(save_, &QPushButton::clicked, this, [this] { controller_->saveSettings(); });
    footerRow->addWidget(save_);
    column->addWidget(footer);
    refresh();
}

// Brings the widgets up to the model without replacing them. It is also called for compiling
// changes, which can come while no page is shown, hence the first check.
void BehaviorSettingsView::refresh()
{
    if (!content_)
        return;
    const AppModel& model = controller_->model();
    const std::optional<BehaviorDraft> draft = model.behaviorDraft();
    const std::optional<Behavior> stored = draft ? model.behavior(draft->id) : std::nullopt;
    // The behavior can be gone from the model while the old page still stands; the widgets are
    // then left as they are.
    if (!draft || !stored)
        return;
    title_->setText(stored->name);
    name_->refresh();
    area_->refresh();
    schedule_->refresh();
    onDemand_->setOn(draft->onDemand);
    if (notInUse_)
        notInUse_->refresh();
    editor_->setText(draft->instructions);
    // The closure keeps its own copy of the draft, so it is replaced on each refresh; an older one
    // would offer names by outdated instructions.
    editor_->setOffer([this, draft = *draft](const QStringList& before) { return offered(before, draft); });
    const QStringList problems
        = controller_->instructionProblems(draft->instructions, draft->name, draft->id);
    notes_->setNotes(problems, stubNotes(controller_->engine(), draft->instructions, draft->id));
    // A single problem in the draft's instructions is enough to block Save, and the notes show the
    // same list, so the user sees why.
    save_->setEnabled(problems.isEmpty());
    // The rules describe the stored behavior, not the draft: unsaved instructions do not alter
    // this block.
    if (rules_)
        rules_->set(*stored, controller_->engine().compiling().contains(stored->id));
}

void BehaviorSettingsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface());
}

} // namespace tovanel
