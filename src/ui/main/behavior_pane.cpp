#include "ui/main/behavior_pane.h"

#include "app/app_controller.h"
#include "engine/engine.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/tint.h"
#include "ui/main/state_line.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tovanel {

namespace {
constexpr int margin = 18;
} // namespace

BehaviorPane::BehaviorPane(AppController* controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(margin + 1, margin + 1, margin + 1, margin + 1);
    auto* holder = new QWidget(this);
    card_ = new QStackedLayout(holder);
    outer->addWidget(holder);

    hint_ = new QLabel(holder);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->setFont(Theme::body());
    tint(hint_, QPalette::WindowText, Theme::quiet());
    card_->addWidget(hint_);

    face_ = new QWidget(holder);
    auto* face = new QVBoxLayout(face_);
    face->setContentsMargins(28, 20, 28, 20);
    face->setSpacing(6);
    name_ = new PlainLabel(face_);
    name_->setFont(Theme::heading());
    tint(name_, QPalette::WindowText, Theme::text());
    face->addWidget(name_);
    state_ = new StateLine(face_);
    face->addWidget(state_);
    face->addStretch(1);
    card_->addWidget(face_);

    AppModel* model = &controller_->model();
    connect(model, &AppModel::selectedBehaviorChanged, this, &BehaviorPane::refresh);
    connect(model, &AppModel::projectsChanged, this, &BehaviorPane::refresh);
    connect(&controller_->engine(), &Engine::statesChanged, this, &BehaviorPane::refresh);
    connect(&controller_->engine(), &Engine::problemsChanged, this, &BehaviorPane::refresh);
    refresh();
}

QString BehaviorPane::hint() const
{
    return card_->currentWidget() == hint_ ? hint_->text() : QString();
}

QString BehaviorPane::shownName() const
{
    return card_->currentWidget() == face_ ? name_->text() : QString();
}

void BehaviorPane::refresh()
{
    const AppModel& model = controller_->model();
    const std::optional<Behavior> behavior = model.behavior(model.selectedBehavior());
    if (!behavior) {
        hint_->setText(model.projects().isEmpty()
                ? L10n::text(QStringLiteral("No projects yet. Press + beside Projects to make one."))
                : L10n::text(QStringLiteral("Choose a behavior.")));
        card_->setCurrentWidget(hint_);
        return;
    }
    name_->setText(behavior->name);
    state_->setLook(StateLine::of(controller_->engine(), *behavior));
    card_->setCurrentWidget(face_);
}

void BehaviorPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface());
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(
        QRectF(rect()).adjusted(margin + 0.5, margin + 0.5, -margin - 0.5, -margin - 0.5), 6, 6);
    painter.fillPath(card, Theme::surface());
    painter.setPen(QPen(Theme::line(), 1));
    painter.drawPath(card);
}

} // namespace tovanel
