#include "ui/main/behavior_pane.h"

#include "app/app_controller.h"
#include "engine/engine.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "ui/behavior/behavior_face.h"
#include "ui/controls/tint.h"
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

    holder_ = holder;

    AppModel* model = &controller_->model();
    connect(model, &AppModel::selectedBehaviorChanged, this, &BehaviorPane::refresh);
    connect(model, &AppModel::projectsChanged, this, &BehaviorPane::refresh);
    connect(model, &AppModel::settingsChanged, this, &BehaviorPane::refresh);
    refresh();
}

QString BehaviorPane::hint() const
{
    return card_->currentWidget() == hint_ ? hint_->text() : QString();
}

QString BehaviorPane::shownName() const
{
    return face_ && card_->currentWidget() == face_ ? face_->behavior().name : QString();
}

BehaviorFace* BehaviorPane::face() const
{
    return card_->currentWidget() == face_ ? face_ : nullptr;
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
    const bool column = model.settings().participantsOpen;
    if (!face_ || !BehaviorFace::shows(face_->behavior(), *behavior) || column != faceColumn_) {
        // The face is deleted later: the click that changed the behavior may come from inside it.
        if (face_) {
            card_->removeWidget(face_);
            face_->hide();
            face_->deleteLater();
        }
        face_ = new BehaviorFace(controller_, *behavior, holder_);
        faceColumn_ = column;
        card_->addWidget(face_);
    }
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
