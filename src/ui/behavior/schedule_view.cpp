/*
 * Builds the form for naming and scheduling a behavior that is still being made, and keeps it in
 * step with the model. The fields hold no copy of the data: they read and write through bindings
 * to the model's new behavior. Model signals lead either to rebuild(), which replaces the whole
 * widget tree, or to refresh(), which only updates values in the existing one. The content exists
 * only while the model has both a new behavior and a training, so the member pointers to its
 * widgets are null at other times.
 */
#include "ui/behavior/schedule_view.h"

#include "app/app_controller.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "training/training.h"
#include "ui/behavior/behavior_forms.h"
#include "ui/controls/button_styles.h"
#include "ui/controls/field_label.h"
#include "ui/controls/form_pieces.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/tint.h"
#include "ui/theme.h"
#include "ui/training/steps.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovanel {

ScheduleView::ScheduleView(AppController* controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    AppModel* model = &controller_->model();
    // Rebuilds only when the form has to appear or disappear. Edits made in the fields also go
    // through the model, and replacing the widgets for each of them would take the focus and
    // cursor from the field being typed in.
    connect(model, &AppModel::newBehaviorChanged, this, [this] {
        const bool wanted = controller_->model().newBehavior() && controller_->model().training();
        if (wanted != showing())
            rebuild();
        else
            refresh();
    });
    // A new training needs a full rebuild even if the form is already showing, because the
    // instruction count is connected to one particular Training object.
    connect(model, &AppModel::trainingChanged, this, &ScheduleView::rebuild);
    rebuild();
}

void ScheduleView::rebuild()
{
    // Deletion is deferred because a rebuild can be set off by a signal from a widget inside the
    // old content. Until the event loop deletes it, the old content is hidden so that it does not
    // show beside the new one. The other pointers refer to its descendants and are cleared with
    // it.
    if (content_) {
        content_->hide();
        content_->deleteLater();
        content_ = nullptr;
        name_ = nullptr;
        schedule_ = nullptr;
        watches_ = nullptr;
        count_ = nullptr;
    }
    AppModel& model = controller_->model();
    if (!model.newBehavior() || !model.training())
        return;
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QWidget* header = band(content_, 28, 28);
    // The cast is unchecked, so band() must give its widget a QHBoxLayout; the footer relies on
    // the same.
    auto* headerRow = static_cast<QHBoxLayout*>(header->layout());
    headerRow->setSpacing(32);
    auto* title = new QLabel(L10n::text(QStringLiteral("New behavior")), header);
    title->setFont(Theme::heading());
    tint(title, QPalette::WindowText, Theme::text());
    headerRow->addWidget(title);
    headerRow->addWidget(new Steps(3, model.newBehavior()->kind, header));
    headerRow->addStretch(1);
    column->addWidget(header);
    column->addWidget(ruleLine(content_));

    auto* body = new QHBoxLayout;
    body->setContentsMargins(28, 28, 28, 28);
    body->setSpacing(60);
    auto* left = new QWidget(content_);
    left->setFixedWidth(420);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(36);
    // The binding lambdas outlive this call, so they capture this pointer by value.
    AppModel* m = &model;
    // Writes are dropped once the behavior being made has gone.
    name_ = new NameField({ [m] { return m->newBehavior() ? m->newBehavior()->name : QString(); },
                              [m](QString name) {
                                  if (auto made = m->newBehavior()) {
                                      made->name = std::move(name);
                                      m->setNewBehavior(made);
                                  }
                              } },
        left);
    leftColumn->addWidget(name_);
    // One helper serves both schedule limits by taking a pointer to the member to edit. Reading
    // gives 0.25 when no behavior is being made. Writing changes a copy and hands it back through
    // setNewBehavior(), so that the model learns of the edit.
    auto seconds = [m](double NewBehavior::*field) {
        return Binding<double> { [m, field] { return m->newBehavior() ? (*m->newBehavior()).*field : 0.25; },
            [m, field](double value) {
                if (auto made = m->newBehavior()) {
                    (*made).*field = value;
                    m->setNewBehavior(made);
                }
            } };
    };
    schedule_
        = new ScheduleFields(seconds(&NewBehavior::minSeconds), seconds(&NewBehavior::maxSeconds), left);
    leftColumn->addWidget(schedule_);
    leftColumn->addStretch(1);
    body->addWidget(left, 0, Qt::AlignTop);

    auto* right = new QVBoxLayout;
    right->setSpacing(28);
    // The kind is read only here and in the header's steps, when the content is built; refresh()
    // does not swap the summary if the kind changes later.
    if (model.newBehavior()->kind == BehaviorKind::translation)
        right->addWidget(new LanguagesSummary(controller_, {}, content_));
    else
        right->addWidget(new ActSummary(content_));
    auto* watching = new QVBoxLayout;
    watching->setSpacing(8);
    watching->addWidget(new FieldLabel(L10n::text(QStringLiteral("WHAT IT WATCHES")), content_));
    watches_ = new PlainLabel(content_);
    watches_->setFont(Theme::mono());
    tint(watches_, QPalette::WindowText, Theme::text());
    watching->addWidget(watches_);
    count_ = new QLabel(content_);
    count_->setTextFormat(Qt::PlainText);
    count_->setFont(Theme::body());
    tint(count_, QPalette::WindowText, Theme::text());
    watching->addWidget(count_);
    right->addLayout(watching);
    right->addStretch(1);
    body->addLayout(right);
    body->addStretch(1);
    column->addLayout(body);
    column->addStretch(1);
    column->addWidget(ruleLine(content_));

    QWidget* footer = band(content_, 24, 24);
    auto* footerRow = static_cast<QHBoxLayout*>(footer->layout());
    auto* back = OutlineButtonStyle::apply(new QPushButton(L10n::text(QStringLiteral("Back")), footer));
    connect(back, &QPushButton::clicked, this, [m] { m->setRoute(Route::training()); });
    footerRow->addWidget(back);
    footerRow->addStretch(1);
    auto* start
        = PrimaryButtonStyle::apply(new QPushButton(L10n::text(QStringLiteral("Start watching")), footer));
    connect(start, &QPushButton::clicked, this, [this] { controller_->startWatching(); });
    footerRow->addWidget(start);
    column->addWidget(footer);
    // The count follows every change of the instructions, also one made after Back and Next.
    connect(model.training().get(), &Training::instructionsChanged, content_, [this] { refresh(); });
    // The watched area and the count labels were created empty and get their first text here. The
    // connection above uses the content as its context, so it ends when that content is deleted
    // and rebuilds do not pile up connections.
    refresh();
}

// Copies the model's current values into the existing widgets. It can be reached when there is no
// content or no behavior, and then does nothing; if only the training is missing, the count keeps
// its previous text.
void ScheduleView::refresh()
{
    const std::optional<NewBehavior>& made = controller_->model().newBehavior();
    if (!content_ || !made)
        return;
    name_->refresh();
    schedule_->refresh();
    // The area drawn for the new behavior is the training's area, which it will be stored with.
    watches_->setText(made->area.summary());
    if (const std::shared_ptr<Training>& training = controller_->model().training())
        count_->setText(L10n::counted(
            QStringLiteral("{count} instructions, from training"), training->instructionCount()));
}

void ScheduleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface());
}

} // namespace tovanel
