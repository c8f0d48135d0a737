#include "ui/main/behavior_pane.h"

#include "app/app_controller.h"
#include "engine/engine.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "ui/behavior/behavior_face.h"
#include "ui/controls/tint.h"
#include "ui/main/server_hint.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tovanel {

namespace {
constexpr int margin = 18;
} // namespace

BehaviorPane::BehaviorPane(AppController* controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // It paints every pixel it covers: a repaint inside it stops here.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(margin + 1, margin + 1, margin + 1, margin + 1);
    auto* holder = new QWidget(this);
    card_ = new QStackedLayout(holder);
    outer->addWidget(holder);

    // The empty card: what to do next, and above it, while no model server answers, that one is
    // needed first.
    empty_ = new QWidget(holder);
    auto* words = new QVBoxLayout(empty_);
    words->setSpacing(12);
    words->addStretch(1);
    server_ = new ServerHint(controller_, Theme::body(), true, empty_);
    words->addWidget(server_);
    hint_ = new QLabel(empty_);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->setFont(Theme::body());
    tint(hint_, QPalette::WindowText, Theme::quiet());
    words->addWidget(hint_);
    words->addStretch(1);
    card_->addWidget(empty_);

    holder_ = holder;

    AppModel* model = &controller_->model();
    connect(model, &AppModel::selectedBehaviorChanged, this, &BehaviorPane::refresh);
    connect(model, &AppModel::projectsChanged, this, [this](const ProjectsChange& change) {
        // The card shows the selected behavior alone; with none selected, only projects or behaviors
        // that come or go change its words.
        const std::optional<QUuid>& selected = controller_->model().selectedBehavior();
        if (change.whole || (selected && change.behaviors.contains(*selected)))
            refresh();
    });
    connect(model, &AppModel::settingsChanged, this, &BehaviorPane::refresh);
    refresh();
}

QString BehaviorPane::hint() const
{
    return card_->currentWidget() == empty_ ? hint_->text() : QString();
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
                : std::all_of(model.projects().cbegin(), model.projects().cend(),
                      [](const Project& project) { return project.behaviors.isEmpty(); })
                // Nothing to choose yet: the way to make something is the project's own "+".
                ? L10n::text(QStringLiteral("Add a behavior with + beside {project}."),
                    { { QStringLiteral("project"), model.projects().first().name } })
                : L10n::text(QStringLiteral("Choose a behavior.")));
        card_->setCurrentWidget(empty_);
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
    } else {
        face_->follow(*behavior);
    }
    card_->setCurrentWidget(face_);
}

void BehaviorPane::paintEvent(QPaintEvent*)
{
    // The card is the pane's own ground with a border drawn round it.
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface());
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(
        QRectF(rect()).adjusted(margin + 0.5, margin + 0.5, -margin - 0.5, -margin - 0.5), 6, 6);
    painter.setPen(QPen(Theme::line(), 1));
    painter.drawPath(card);
}

} // namespace tovanel
