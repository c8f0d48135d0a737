#include "ui/behavior/behavior_face.h"

#include "app/app_controller.h"
#include "app/floating_windows.h"
#include "base/id_hash.h"
#include "engine/engine.h"
#include "exploring/explore_level.h"
#include "model/app_model.h"
#include "platform/session.h"
#include "text/l10n.h"
#include "ui/area_picker/area_outlines.h"
#include "ui/behavior/identification_face.h"
#include "ui/controls/button_styles.h"
#include "ui/controls/checkbox.h"
#include "ui/controls/flow.h"
#include "ui/controls/form_pieces.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/symbol.h"
#include "ui/controls/tint.h"
#include "ui/main/state_line.h"
#include "ui/main/status_bar.h"
#include "ui/theme.h"
#include "ui/translation/participants_column.h"
#include "ui/translation/reply_row.h"
#include "ui/translation/translation_log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tovanel {

namespace {

constexpr int infoWidth = 180;

// One line of outside text that ends in an ellipsis when it does not fit, and can still be selected.
class ElidedLine : public PlainLabel {
public:
    ElidedLine(QString text, QWidget* parent)
        : PlainLabel(parent)
        , full_(std::move(text))
    {
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setMinimumWidth(0);
        setPlainToolTip(full_);
        elide();
    }
    QSize sizeHint() const override
    {
        return { fontMetrics().horizontalAdvance(full_), fontMetrics().height() };
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        PlainLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(width(), 1))); }

    QString full_;
};

} // namespace

// ---- ColumnButton ---------------------------------------------------------------------------------

ColumnButton::ColumnButton(bool open, QWidget* parent)
    : QAbstractButton(parent)
    , open_(open)
{
    setFixedSize(32, 30);
    setCursor(Qt::PointingHandCursor);
    setToolTip(
        open ? L10n::text(QStringLiteral("Hide participants")) : L10n::text(QStringLiteral("Participants")));
}

void ColumnButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.fillPath(shape, open_ ? Theme::watching() : Theme::surface());
    if (!open_) {
        painter.setPen(QPen(Theme::line(), 1));
        painter.drawPath(shape);
    }
    Symbol::draw(painter, open_ ? Symbol::Shape::chevronLeft : Symbol::Shape::chevronRight,
        QRectF(rect()).adjusted(11, 10, -11, -10), open_ ? QColor(Qt::white) : Theme::text(), 1.8);
}

// ---- BehaviorFace ---------------------------------------------------------------------------------

BehaviorFace::BehaviorFace(AppController* controller, const Behavior& behavior, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , behavior_(behavior)
{
    auto* whole = new QHBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    auto* main = new QWidget(this);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    whole->addWidget(main, 1);

    // The header: the wide layout, or the narrow one when the wide one does not fit.
    auto* header = new QWidget(main);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(18, 18, 18, 18);
    headerColumn->setSpacing(0);

    wide_ = new QWidget(header);
    // The wide layout is shown only where it fits; it must not hold the face at its width.
    wide_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* wideRow = new QHBoxLayout(wide_);
    wideRow->setContentsMargins(0, 0, 0, 0);
    QWidget* info = infoColumn(wide_);
    info->setMinimumWidth(infoWidth);
    wideRow->addWidget(info, 1, Qt::AlignTop);
    wideRow->addSpacing(12);
    auto* trailing = new QVBoxLayout;
    trailing->setSpacing(10);
    wideButtons_ = buttonRow(wide_, false);
    trailing->addWidget(wideButtons_, 0, Qt::AlignRight);
    if (behavior_.kind == BehaviorKind::translation)
        trailing->addWidget(originalsLine(wide_), 0, Qt::AlignRight);
    wideRow->addLayout(trailing);
    headerColumn->addWidget(wide_);

    narrow_ = new QWidget(header);
    auto* narrowColumn = new QVBoxLayout(narrow_);
    narrowColumn->setContentsMargins(0, 0, 0, 0);
    narrowColumn->setSpacing(12);
    narrowColumn->addWidget(infoColumn(narrow_));
    narrowButtons_ = buttonRow(narrow_, true);
    narrowColumn->addWidget(narrowButtons_);
    if (behavior_.kind == BehaviorKind::translation)
        narrowColumn->addWidget(originalsLine(narrow_), 0, Qt::AlignLeft);
    headerColumn->addWidget(narrow_);
    narrow_->hide();
    column->addWidget(header);

    // The measuring copy: the real row, never shown.
    measure_ = buttonRow(this, false);
    measure_->hide();
    measure_->setAttribute(Qt::WA_DontShowOnScreen);

    column->addWidget(ruleLine(main, Qt::Horizontal));

    AppModel& model = controller_->model();
    if (behavior_.kind == BehaviorKind::translation) {
        Reply& reply = controller_->mainReply(behavior_.id);
        log_ = new TranslationLog(model, behavior_.id, reply, false, main);
        column->addWidget(log_, 1);
        quiet_ = new QuietLine(main);
        column->addWidget(quiet_);
        auto* section = new QWidget(main);
        auto* sectionColumn = new QVBoxLayout(section);
        sectionColumn->setContentsMargins(0, 0, 0, 0);
        sectionColumn->setSpacing(0);
        sectionColumn->addWidget(ruleLine(section, Qt::Horizontal));
        auto* padded = new QVBoxLayout;
        padded->setContentsMargins(22, 14, 22, 18);
        padded->setSpacing(6);
        auto* label = new QLabel(L10n::text(QStringLiteral("Reply|1")), section);
        label->setFont(Theme::small());
        tint(label, QPalette::WindowText, Theme::quiet());
        padded->addWidget(label);
        padded->addWidget(new ReplyRow(model, controller_->compute(), behavior_.id, reply, false, section));
        sectionColumn->addLayout(padded);
        column->addWidget(section);
        // The pointer crosses the line under the log on its way up from the reply row.
        log_->holdWhileOver(quiet_);
        log_->holdWhileOver(section);
    } else {
        identification_ = new IdentificationBody(controller_, behavior_, main);
        column->addWidget(identification_, 1);
    }

    if (columnOpen()) {
        whole->addWidget(ruleLine(this, Qt::Vertical));
        participants_ = new ParticipantsColumn(controller_, behavior_.id, this);
        participants_->setFixedWidth(240);
        whole->addWidget(participants_);
    }

    Engine* engine = &controller_->engine();
    for (auto signal : { &Engine::statesChanged, &Engine::problemsChanged, &Engine::notesChanged,
             &Engine::lastChangeChanged, &Engine::lastSentChanged, &Engine::alreadyReadChanged })
        connect(engine, signal, this, &BehaviorFace::refreshEngine);
    connect(&model, &AppModel::showOriginalsChanged, this, [this] {
        for (Checkbox* box : originalBoxes_)
            box->setOn(controller_->model().showOriginals());
    });
    refreshEngine();
    measured(*controller_, buttonsWidth());
}

BehaviorFace::~BehaviorFace() = default;

bool BehaviorFace::columnOpen() const
{
    return behavior_.kind == BehaviorKind::translation && controller_->model().settings().participantsOpen;
}

bool BehaviorFace::narrow() const
{
    return !narrow_->isHidden();
}

QList<QWidget*> BehaviorFace::buttons() const
{
    QWidget* row = narrow() ? narrowButtons_ : wideButtons_;
    QList<QWidget*> shown;
    for (int i = 0; i < row->layout()->count(); ++i)
        if (QWidget* widget = row->layout()->itemAt(i)->widget())
            shown.append(widget);
    return shown;
}

double BehaviorFace::buttonsWidth() const
{
    return measure_->sizeHint().width();
}

bool BehaviorFace::shows(const Behavior& a, const Behavior& b)
{
    return a.id == b.id && a.kind == b.kind && a.area == b.area && a.minSeconds == b.minSeconds
        && a.maxSeconds == b.maxSeconds && a.onDemand == b.onDemand && a.watching == b.watching
        && a.act == b.act && a.showArea == b.showArea && a.instructions == b.instructions
        && a.compiled == b.compiled;
}

void BehaviorFace::follow(const Behavior& behavior)
{
    behavior_ = behavior;
}

bool BehaviorFace::measured(AppController& controller, double width)
{
    if (std::abs(width - controller.faceButtonsWidth) <= 0.5)
        return false;
    controller.faceButtonsWidth = width;
    controller.fitMainWindow();
    return true;
}

QWidget* BehaviorFace::infoColumn(QWidget* parent)
{
    auto* info = new QWidget(parent);
    auto* column = new QVBoxLayout(info);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The area and the schedule on lines of their own: at the window's first width one line cut
    // the schedule off after the area's numbers.
    auto* where = new QVBoxLayout;
    where->setSpacing(2);
    for (const QString& text : { behavior_.area.summary(), behavior_.schedule() }) {
        auto* line = new ElidedLine(text, info);
        line->setObjectName(QStringLiteral("infoLine"));
        line->setFont(Theme::mono());
        tint(line, QPalette::WindowText, Theme::quiet());
        where->addWidget(line);
    }
    column->addLayout(where);
    auto* state = new StateLine(info);
    states_.append(state);
    column->addWidget(state);
    // No desktop here has a privacy pane that grants capture, so instead of a button that opens
    // one the face says why capture is withheld.
    auto* permission = new QLabel(info);
    permission->setWordWrap(true);
    permission->setFont(Theme::small());
    tint(permission, QPalette::WindowText, Theme::quiet());
    permission->setText(sessionWithholdsWindows().value_or(L10n::text(QStringLiteral(
        "This desktop session does not let programs see other windows. Log in to an X11 session "
        "to let Tovanel read them."))));
    permission->hide();
    permissions_.append(permission);
    if (!permission_)
        permission_ = permission;
    column->addWidget(permission);
    return info;
}

QWidget* BehaviorFace::originalsLine(QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* box = new Checkbox(line);
    box->setOn(controller_->model().showOriginals());
    connect(box, &Checkbox::set, this, [this](bool on) { controller_->model().setShowOriginals(on); });
    originalBoxes_.append(box);
    if (!originals_)
        originals_ = box;
    row->addWidget(box);
    auto* text = new QLabel(L10n::text(QStringLiteral("Show originals")), line);
    text->setFont(Theme::small());
    tint(text, QPalette::WindowText, Theme::quiet());
    row->addWidget(text);
    return line;
}

QWidget* BehaviorFace::buttonRow(QWidget* parent, bool flowing)
{
    auto* row = new QWidget(parent);
    QLayout* layout = nullptr;
    if (flowing) {
        layout = new Flow(8, 8, row);
    } else {
        auto* line = new QHBoxLayout(row);
        line->setSpacing(8);
        line->setSizeConstraint(QLayout::SetFixedSize);
        layout = line;
    }
    layout->setContentsMargins(0, 0, 0, 0);
    AppController* controller = controller_;
    const Behavior behavior = behavior_;
    const bool translation = behavior.kind == BehaviorKind::translation;
    auto button = [row](const QString& text) {
        auto* made = OutlineButtonStyle::apply(new QPushButton(text, row));
        return made;
    };

    layout->addWidget(new ShowAreaSwitch(
        behavior.showArea, [controller, id = behavior.id](bool on) { controller->setShowArea(id, on); },
        row));
    if (translation) {
        QPushButton* floatButton = button(L10n::text(QStringLiteral("Floating window")));
        connect(floatButton, &QPushButton::clicked, row,
            [controller, id = behavior.id] { controller->floating().floatWindow(id); });
        layout->addWidget(floatButton);
    } else {
        layout->addWidget(new ActButton(
            behavior.act, behavior.act || behavior.watching,
            [controller, id = behavior.id] {
                if (const std::optional<Behavior> now = controller->model().behavior(id))
                    controller->setAct(*now, !now->act);
            },
            row));
    }
    QPushButton* pause = button(
        behavior.watching ? L10n::text(QStringLiteral("Pause")) : L10n::text(QStringLiteral("Resume")));
    connect(pause, &QPushButton::clicked, row, [controller, id = behavior.id, watching = behavior.watching] {
        controller->model().setWatching(id, !watching);
        controller->engine().sync();
    });
    layout->addWidget(pause);
    QPushButton* refine = button(L10n::text(QStringLiteral("Refine instructions")));
    // The buttons act on the behavior as it is when pressed: the face stays through changes it
    // does not draw, such as a rename.
    connect(refine, &QPushButton::clicked, row, [controller, id = behavior.id] {
        if (const std::optional<Behavior> now = controller->model().behavior(id))
            controller->refineInstructions(*now, false);
    });
    layout->addWidget(refine);
    QPushButton* explore = button(L10n::text(QStringLiteral("Explore Behavior")));
    connect(explore, &QPushButton::clicked, row,
        [controller, id = behavior.id] { controller->explore(ExploreLevel::behavior(id)); });
    layout->addWidget(explore);
    QPushButton* settings = button(QString());
    settings->setIcon(Symbol::icon(Symbol::Shape::gear, 14, Theme::text()));
    settings->setFixedHeight(30);
    settings->setToolTip(L10n::text(QStringLiteral("Behavior settings")));
    connect(settings, &QPushButton::clicked, row, [controller, id = behavior.id] {
        if (const std::optional<Behavior> now = controller->model().behavior(id))
            controller->openSettings(*now);
    });
    layout->addWidget(settings);
    if (translation) {
        auto* column = new ColumnButton(columnOpen(), row);
        connect(column, &QAbstractButton::clicked, row,
            [controller, open = columnOpen()] { controller->setParticipantsOpen(!open); });
        layout->addWidget(column);
    }
    return row;
}

void BehaviorFace::refreshEngine()
{
    const Engine& engine = controller_->engine();
    const StateLine::Look look = StateLine::of(engine, behavior_);
    const BehaviorState state = engine.states().value(behavior_.id, BehaviorState::paused());
    const bool permission
        = state.kind == BehaviorState::Kind::cannot && state.failure.kind == CaptureFailure::Kind::permission;
    for (StateLine* line : states_)
        line->setLook(look);
    for (QLabel* note : permissions_)
        note->setVisible(permission);
    if (log_)
        log_->setNotes(engine.notes().value(behavior_.id));
    if (quiet_) {
        auto optional = [](const IdHash<QDateTime>& all, const QUuid& id) -> std::optional<QDateTime> {
            const auto found = all.constFind(id);
            return found == all.cend() ? std::nullopt : std::optional<QDateTime>(*found);
        };
        quiet_->set(optional(engine.lastChange(), behavior_.id), optional(engine.lastSent(), behavior_.id),
            behavior_.watching, engine.alreadyRead().contains(behavior_.id));
    }
}

void BehaviorFace::chooseLayout()
{
    // The header spans the main column: the face less the participants column and its rule.
    const int room = width() - (participants_ ? participants_->width() + 1 : 0) - 36;
    const int wideIdeal = infoWidth + 12 + wide_->layout()->spacing() + wideButtons_->sizeHint().width();
    const bool fits = room >= wideIdeal;
    wide_->setVisible(fits);
    narrow_->setVisible(!fits);
}

void BehaviorFace::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    chooseLayout();
}

void BehaviorFace::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    chooseLayout();
    measured(*controller_, buttonsWidth());
}

} // namespace tovanel
