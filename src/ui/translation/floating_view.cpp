/*
 * Draws a small frameless window's content for one behavior: a draggable header with title and
 * buttons, a translation log and a reply row. The view listens to the model and the engine and
 * builds its content on first use, after a change of the main language, and again if a removed
 * behavior returns. One reply object, owned by the view rather than by the content, is shared by
 * the log and the row and so outlives each rebuild. Header buttons only send requests to the
 * controller; what the header shows is read back from the model and the engine on refresh.
 */
#include "ui/translation/floating_view.h"

#include "app/app_controller.h"
#include "app/floating_windows.h"
#include "engine/engine.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "translation/reply.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/symbol.h"
#include "ui/main/mark_view.h"
#include "ui/main/mood.h"
#include "ui/theme.h"
#include "ui/translation/reply_row.h"
#include "ui/translation/translation_log.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWindow>

namespace tovanel {

// ---- HeaderButton ------------------------------------------------------------------------------

HeaderButton::HeaderButton(Face face, const QString& help, QWidget* parent)
    : QAbstractButton(parent)
    , face_(face)
{
    // A click here leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(20, 20);
    setToolTip(plainToolTip(help));
}

void HeaderButton::setOn(bool on)
{
    if (on_ == on)
        return;
    on_ = on;
    update();
}

void HeaderButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    // A 1-wide pen is centred on its path, so the half-pixel inset keeps the outline on whole
    // pixels: in the 20 by 20 button the path runs from 0.5 to 19.5 and the line covers 0 to 1 and
    // 19 to 20.
    square.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    if (on_) {
        painter.fillPath(square, Theme::watching());
    } else {
        painter.setPen(QPen(Theme::line(), 1));
        painter.drawPath(square);
    }
    const Symbol::Shape shape = face_ == Face::pin ? Symbol::Shape::pin
        : face_ == Face::openMain                  ? Symbol::Shape::arrowUpForwardSquare
                                                   : Symbol::Shape::xmark;
    // About a 10-point symbol, a little smaller for the cross, which fills its square.
    const qreal inset = face_ == Face::close ? 6.5 : 5;
    // The inset is taken from both sides: 20 - 2 * 5 leaves a box of 10, and 20 - 2 * 6.5 leaves 7
    // for the cross.
    Symbol::draw(painter, shape, QRectF(rect()).adjusted(inset, inset, -inset, -inset),
        on_ ? QColor(Qt::white) : Theme::text(), 1.6);
}

bool HeaderButton::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

// ---- FloatingHeader ----------------------------------------------------------------------------

// The title on one line, cut at the end when it does not fit. It lets presses through, so
// dragging the title moves the window.
class FloatingHeader::Title : public QWidget {
public:
    explicit Title(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Ignoring the width hint keeps a long name from widening the window: the title takes
        // whatever the mark and the buttons leave over.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(font()).height());
    }

    void setText(const QString& text)
    {
        if (text_ == text)
            return;
        text_ = text;
        update();
    }

    // The fixed height, the cutting and the drawing all use this font. They must keep sharing it,
    // or the text would be measured in one font and drawn in another.
    static QFont font() { return Theme::font(11, QFont::Medium); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(Theme::text());
        // The cut is made at each paint from the current width, while text_ keeps the full title,
        // so a widened window shows more of it again.
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(font()).elidedText(text_, Qt::ElideRight, width()));
    }

private:
    QString text_;
};

// Picks one text by precedence: the reason it cannot run, then "Paused", then a reported problem,
// then "Watching" with the schedule. A behavior the engine has no state for counts as paused.
QString FloatingHeader::stateText(const Engine& engine, const Behavior& behavior)
{
    const BehaviorState state = engine.states().value(behavior.id, BehaviorState::paused());
    switch (state.kind) {
    case BehaviorState::Kind::cannot:
        return state.failure.reason();
    case BehaviorState::Kind::paused:
        return L10n::text(QStringLiteral("Paused"));
    case BehaviorState::Kind::watching:
        break;
    }
    // Reached only while watching: a paused behavior that still has an entry in problems() reads
    // "Paused", and a watching one with an entry shows the problem in place of the schedule.
    const auto problem = engine.problems().constFind(behavior.id);
    if (problem != engine.problems().constEnd())
        return *problem;
    return L10n::text(QStringLiteral("Watching")) + QStringLiteral(" · ") + behavior.schedule();
}

FloatingHeader::FloatingHeader(AppController* controller, const QUuid& behavior, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , behavior_(behavior)
{
    setFixedHeight(height);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 3, 0);
    row->setSpacing(6);

    // The mark lets presses through; its holder takes the tooltip.
    mark_ = new QWidget(this);
    mark_->setFixedSize(13, 13);
    auto* markLayout = new QHBoxLayout(mark_);
    markLayout->setContentsMargins(0, 0, 0, 0);
    markLayout->addWidget(new MarkView(13, &controller->mood(), mark_));
    row->addWidget(mark_, 0, Qt::AlignVCenter);

    titleView_ = new Title(this);
    row->addWidget(titleView_, 1, Qt::AlignVCenter);
    row->addSpacing(4);

    pin_ = new HeaderButton(HeaderButton::Face::pin, L10n::text(QStringLiteral("Always on top")), this);
    openMain_ = new HeaderButton(
        HeaderButton::Face::openMain, L10n::text(QStringLiteral("Open the main window")), this);
    close_ = new HeaderButton(HeaderButton::Face::close, L10n::text(QStringLiteral("Close")), this);
    row->addWidget(pin_, 0, Qt::AlignVCenter);
    row->addWidget(openMain_, 0, Qt::AlignVCenter);
    row->addWidget(close_, 0, Qt::AlignVCenter);

    // Each press reads the state at that moment; the controller may be gone by then.
    connect(pin_, &QAbstractButton::clicked, this, [this] {
        // Asks for the opposite of what the button shows, but does not flip the button. Its look
        // changes when refresh() reads the new value from the model.
        if (controller_)
            controller_->floating().setOnTop(behavior_, !pin_->on());
    });
    connect(openMain_, &QAbstractButton::clicked, this, [this] {
        if (controller_)
            controller_->floating().openMain(behavior_);
    });
    connect(close_, &QAbstractButton::clicked, this, [this] {
        if (controller_)
            controller_->floating().close(behavior_);
    });

    // These two signals are not filtered by behavior, so refresh() also runs for changes
    // elsewhere. The comparisons in setText(), setOn() and with markTip_ keep such runs from
    // repainting or resetting anything.
    Engine& engine = controller->engine();
    connect(&engine, &Engine::statesChanged, this, &FloatingHeader::refresh);
    connect(&engine, &Engine::problemsChanged, this, &FloatingHeader::refresh);
    connect(&controller->model(), &AppModel::projectsChanged, this, [this](const ProjectsChange& change) {
        // A change of another behavior draws nothing here.
        if (change.touches(behavior_))
            refresh();
    });
    refresh();
}

void FloatingHeader::refresh()
{
    if (!controller_)
        return;
    const std::optional<Behavior> behavior = controller_->model().behavior(behavior_);
    // Without the behavior the header keeps its last texts; taking the header away is left to
    // FloatingView::refresh().
    if (!behavior)
        return;
    title_
        = L10n::text(QStringLiteral("Translating: {name}"), { { QStringLiteral("name"), behavior->name } });
    titleView_->setText(title_);
    const QString tip = stateText(controller_->engine(), *behavior);
    if (tip != markTip_) {
        markTip_ = tip;
        // Failure and problem texts may carry what a server or a window said.
        mark_->setToolTip(plainToolTip(markTip_));
    }
    // A behavior without floating settings shows the pin as on, so the first press asks for off.
    // With settings, the pin follows onTop.
    pin_->setOn(!behavior->floating || behavior->floating->onTop);
}

void FloatingHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::chrome());
}

void FloatingHeader::mousePressEvent(QMouseEvent* event)
{
    // The window has no frame of its own: the header is where it is dragged.
    if (event->button() == Qt::LeftButton && window()->windowHandle()) {
        // Starts a drag that mouseMoveEvent() continues and mouseReleaseEvent() ends.
        // windowHandle() is null until the window has a native counterpart, and then the press
        // goes to the base class.
        move_.press(window(), event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void FloatingHeader::mouseMoveEvent(QMouseEvent* event)
{
    // Global positions are used because local ones shift along with the window being dragged.
    if (move_.moved(event->globalPosition().toPoint(), event->buttons()))
        event->accept();
    else
        QWidget::mouseMoveEvent(event);
}

void FloatingHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && move_.released())
        event->accept();
    else
        QWidget::mouseReleaseEvent(event);
}

// ---- FloatingView ------------------------------------------------------------------------------

FloatingView::FloatingView(AppController* controller, const QUuid& behavior, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , behavior_(behavior)
{
    Compute* compute = controller->compute();
    // compute() may be null, and the reply is then made without a clock. Its parent is the view
    // and not content_, so build() can delete the content without losing the reply.
    reply_ = compute ? new Reply(compute->clock(), this) : new Reply(this);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    AppModel& model = controller->model();
    connect(&model, &AppModel::projectsChanged, this, [this](const ProjectsChange& change) {
        if (change.touches(behavior_))
            refresh();
    });
    connect(&model, &AppModel::settingsChanged, this, &FloatingView::refresh);
    connect(&controller->engine(), &Engine::notesChanged, this, &FloatingView::passNotes);
    // Has to come last: build() uses both reply_ and layout_.
    refresh();
}

FloatingView::~FloatingView()
{
    // The log and the row work on the reply: they go first.
    delete content_;
}

void FloatingView::refresh()
{
    if (!controller_)
        return;
    const AppModel& model = controller_->model();
    const bool present = model.behavior(behavior_).has_value();
    if (!present) {
        // The behavior was removed: nothing at all is shown.
        if (content_) {
            // The header, log and row live inside content_ and go with it, so their pointers are
            // cleared too. passNotes() relies on a null log_, and a null content_ makes refresh()
            // build again if the behavior comes back.
            delete content_;
            content_ = nullptr;
            header_ = nullptr;
            log_ = nullptr;
            replyRow_ = nullptr;
        }
        return;
    }
    // Fixed texts, such as the header's button tooltips, are translated once in the constructors,
    // so a new main language needs new widgets. Other settings changes leave the content as it is.
    if (!content_ || builtLanguage_ != model.settings().mainLanguage)
        build();
}

void FloatingView::build()
{
    delete content_;
    AppModel& model = controller_->model();
    builtLanguage_ = model.settings().mainLanguage;
    content_ = new QWidget(this);
    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    header_ = new FloatingHeader(controller_, behavior_, content_);
    stack->addWidget(header_);
    auto* rule = new QWidget(content_);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, Theme::line());
    rule->setPalette(palette);
    stack->addWidget(rule);
    log_ = new TranslationLog(model, behavior_, *reply_, true, content_);
    stack->addWidget(log_, 1);
    auto* rowHolder = new QWidget(content_);
    auto* rowLayout = new QVBoxLayout(rowHolder);
    rowLayout->setContentsMargins(2, 2, 2, 2);
    replyRow_ = new ReplyRow(model, controller_->compute(), behavior_, *reply_, true, rowHolder);
    rowLayout->addWidget(replyRow_);
    stack->addWidget(rowHolder);
    log_->holdWhileOver(rowHolder);
    layout_->addWidget(content_);
    // notesChanged reports only later changes, so a newly built log has to be given the current
    // notes here.
    passNotes();
}

void FloatingView::passNotes()
{
    // Does nothing while no log exists. If the engine has no entry for this behavior, value()
    // yields an empty default, which replaces the notes passed before.
    if (log_ && controller_)
        log_->setNotes(controller_->engine().notes().value(behavior_));
}

void FloatingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface());
}

} // namespace tovanel
