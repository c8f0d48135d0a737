/*
 * Shows the state of updates as a spinner, a badge or a tick, with a tip beside it while the
 * pointer is over it. Signals from the update controller lead to `follow`, which derives look and
 * tip from the controller's state, runs or stops the frame timer and touches the tip only when its
 * text has changed. The tip is by default one object shared between slots; it moves its panel to
 * the window of the slot that shows it and hides it after a set time.
 */
#include "ui/main/update_slot.h"

#include "base/clock.h"
#include "text/l10n.h"
#include "ui/theme.h"
#include "update/update_controller.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace tovanel {

namespace {

constexpr int spinnerFrameMs = 33;

QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

} // namespace

namespace UpdateGlyph {

void spinner(QPainter& painter, const QRectF& area, double degrees)
{
    const QPointF c = area.center();
    const QRectF circle(c.x() - 8, c.y() - 8, 16, 16);
    painter.setBrush(Qt::NoBrush);
    // A faint full ring, on which the stronger arc below seems to run.
    painter.setPen(QPen(withAlpha(Theme::updateArc(), 55), 2));
    painter.drawEllipse(circle);
    // Qt counts angles anticlockwise from three o'clock in sixteenths of a degree; the arc runs
    // clockwise on screen from (degrees − 90)° for 100°.
    painter.setPen(QPen(Theme::updateArc(), 2, Qt::SolidLine, Qt::RoundCap));
    // At 0 degrees the arc starts at 90 × 16 = 1440, which is twelve o'clock, and the negative
    // span carries it 100° clockwise, to just past three o'clock.
    painter.drawArc(circle, int(-(degrees - 90) * 16), -100 * 16);
}

void badge(QPainter& painter, const QRectF& area, bool hovered)
{
    const QPointF c = area.center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Theme::updateHover(), hovered ? 90 : 55));
    // The halo goes first, as the smaller disc is drawn over its middle.
    painter.drawEllipse(c, 12, 12);
    painter.setBrush(hovered ? Theme::updateHover() : Theme::updateArc());
    painter.drawEllipse(c, 9, 9);
    painter.setPen(QPen(Theme::updateInk(), 1.7, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    // The shaft and both sides of the head meet in one point, 4 above the centre.
    painter.drawLine(QPointF(c.x(), c.y() + 4), QPointF(c.x(), c.y() - 4));
    painter.drawLine(QPointF(c.x() - 4, c.y()), QPointF(c.x(), c.y() - 4));
    painter.drawLine(QPointF(c.x() + 4, c.y()), QPointF(c.x(), c.y() - 4));
}

void tick(QPainter& painter, const QRectF& area)
{
    const QPointF c = area.center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Theme::upToDate(), 55));
    painter.drawEllipse(c, 12, 12);
    painter.setBrush(Theme::upToDate());
    painter.drawEllipse(c, 9, 9);
    QPainterPath mark;
    mark.moveTo(c.x() - 4, c.y());
    // The low corner of the tick: y grows downwards, so +3 lies below the centre.
    mark.lineTo(c.x() - 1, c.y() + 3);
    mark.lineTo(c.x() + 4, c.y() - 3);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::upToDateInk(), 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(mark);
}

} // namespace UpdateGlyph

SlotTipView::SlotTipView(QWidget* parent)
    : QWidget(parent,
        Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The panel takes neither activation nor mouse events, so showing it does not disturb the
    // window or the hover that called it up.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SlotTipView::setText(const QString& text)
{
    text_ = text;
    resize(sizeHint());
    update();
}

QSize SlotTipView::sizeHint() const
{
    const QFontMetrics metrics(Theme::small());
    // The 16 and 10 added here are twice the insets of 8 and 5 used when the text is painted.
    return { metrics.horizontalAdvance(text_) + 16, metrics.height() + 10 };
}

void SlotTipView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::field());
    // One device pixel, drawn inside the edge.
    const qreal hair = 1.0 / devicePixelRatioF();
    painter.setPen(QPen(Theme::tipEdge(), hair));
    painter.setBrush(Qt::NoBrush);
    // Half the line's width inwards keeps the stroke inside the panel: at a pixel ratio of 2 the
    // line is 0.5 wide and moves in by 0.25.
    painter.drawRect(QRectF(rect()).adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2));
    painter.setFont(Theme::small());
    painter.setPen(Theme::text());
    painter.drawText(rect().adjusted(8, 5, -8, -5), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

SlotTip::SlotTip(Clock& clock)
    : clock_(clock)
{
}

SlotTip::~SlotTip()
{
    // The panel belongs to the window it stood by and goes with it.
    *alive_ = false;
    if (expiry_)
        clock_.cancelTimer(*expiry_);
}

SlotTip& SlotTip::shared()
{
    static SlotTip tip(Clock::system());
    return tip;
}

bool SlotTip::isShown() const
{
    return panel_ && panel_->isVisible();
}

QPoint SlotTip::placement(const QRect& slot, int titleBarBottom, int windowLeft, const QSize& tip)
{
    // Left of the slot with a gap of 6, but never further left than 2 pixels inside the window. A
    // slot at 1000 and a tip 150 wide give 844; with the window's left edge at 900 it becomes 902.
    return { std::max(slot.left() - 6 - tip.width(), windowLeft + 2), titleBarBottom + 6 };
}

void SlotTip::show(const QString& text, QWidget* beside)
{
    QWidget* window = beside ? beside->window() : nullptr;
    if (!window || !window->isVisible())
        return;
    // The panel belongs to the window it stands by, so it goes with it.
    if (!panel_)
        panel_ = new SlotTipView(window);
    else if (panel_->parentWidget() != window) {
        panel_->hide();
        // The flags are passed on because setParent without them would turn the panel into an
        // ordinary child widget.
        panel_->setParent(window, panel_->windowFlags());
    }
    // Before the placement, since setting the text also resizes the panel and `placement` needs
    // that size.
    panel_->setText(text);
    const QWidget* bar = beside->parentWidget() ? beside->parentWidget() : beside;
    const QRect slot(beside->mapToGlobal(QPoint(0, 0)), beside->size());
    const int titleBarBottom = bar->mapToGlobal(QPoint(0, bar->height())).y();
    panel_->move(placement(slot, titleBarBottom, window->frameGeometry().left(), panel_->size()));
    panel_->show();
    panel_->raise();
    // Each showing starts the full time again; the earlier timer would otherwise hide the new text
    // too soon.
    if (expiry_)
        clock_.cancelTimer(*expiry_);
    std::weak_ptr<bool> alive = alive_;
    expiry_ = clock_.callAt(clock_.monotonicMs() + shownMs, [this, alive] {
        const auto still = alive.lock();
        if (!still || !*still)
            return;
        // This timer has already fired, so it is forgotten first and `hide` does not try to cancel
        // it.
        expiry_.reset();
        hide();
    });
}

void SlotTip::hide()
{
    // The id is taken out as it is cancelled, so a second `hide` finds nothing to cancel.
    if (expiry_)
        clock_.cancelTimer(*std::exchange(expiry_, std::nullopt));
    if (panel_ && panel_->isVisible())
        panel_->hide();
}

UpdateSlot::UpdateSlot(UpdateController* updates, QWidget* parent, SlotTip* tip)
    : QWidget(parent)
    , updates_(updates)
    , tip_(tip ? tip : &SlotTip::shared())
    , spinner_(new QTimer(this))
{
    setFixedSize(32, 28);
    setAttribute(Qt::WA_Hover);
    spinner_->setInterval(spinnerFrameMs);
    connect(spinner_, &QTimer::timeout, this, [this] {
        ++frame_;
        update();
    });
    if (updates_) {
        connect(updates_, &UpdateController::stateChanged, this, &UpdateSlot::follow);
        connect(updates_, &UpdateController::cleanTickChanged, this, &UpdateSlot::follow);
    }
    // Set beforehand so that the first `follow` sees no change and leaves the tip alone, which may
    // be serving another slot. `this->` is needed because the parameter hides the method.
    shownTip_ = this->tip();
    follow();
}

UpdateSlot::~UpdateSlot()
{
    // A slot that is not hovered has no tip of its own up and must not hide the shared one.
    if (hovered_)
        tip_->hide();
}

UpdateSlot::Look UpdateSlot::look() const
{
    if (!updates_)
        return Look::none;
    switch (updates_->state().kind) {
    case UpdateState::Kind::checking:
    case UpdateState::Kind::downloading:
        return Look::spinner;
    case UpdateState::Kind::staged:
        return Look::badge;
    case UpdateState::Kind::idle:
        break;
    }
    // The tick can only appear while idle: checking, downloading and a staged update come before
    // it.
    return updates_->showCleanTick() ? Look::tick : Look::none;
}

// Goes through the same cases as `look`, so a new state needs its place in both.
std::optional<QString> UpdateSlot::tip() const
{
    if (!updates_)
        return std::nullopt;
    const UpdateState& state = updates_->state();
    const L10n::Values version { { QStringLiteral("version"), state.version } };
    switch (state.kind) {
    case UpdateState::Kind::downloading:
        return L10n::text(QStringLiteral("Downloading v{version}…"), version);
    case UpdateState::Kind::staged:
        return L10n::text(QStringLiteral("Update to v{version}"), version);
    case UpdateState::Kind::checking:
        return L10n::text(QStringLiteral("Checking for updates…"));
    case UpdateState::Kind::idle:
        break;
    }
    if (updates_->showCleanTick())
        return L10n::text(QStringLiteral("Application is up to date"));
    return std::nullopt;
}

bool UpdateSlot::spinnerRunning() const
{
    return spinner_->isActive();
}

void UpdateSlot::follow()
{
    if (look() == Look::spinner) {
        // Starting a running timer begins its interval again; signals arriving faster than the
        // frames would then hold the spinner still.
        if (!spinner_->isActive())
            spinner_->start();
    } else {
        spinner_->stop();
    }
    setCursor(look() == Look::badge ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
    const std::optional<QString> now = tip();
    // Another version or another kind of state changes the text. If it stays the same, a tip that
    // has expired is not brought up again.
    if (now != shownTip_) {
        shownTip_ = now;
        showTip();
    }
}

void UpdateSlot::showTip()
{
    const std::optional<QString> text = tip();
    if (hovered_ && text && window() && window()->isVisible())
        tip_->show(*text, this);
    else
        tip_->hide();
}

void UpdateSlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    switch (look()) {
    case Look::spinner:
        UpdateGlyph::spinner(painter, area, degrees());
        break;
    case Look::badge:
        UpdateGlyph::badge(painter, area, hovered_);
        break;
    case Look::tick:
        UpdateGlyph::tick(painter, area);
        break;
    case Look::none:
        break;
    }
}

void UpdateSlot::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    update();
    showTip();
}

void UpdateSlot::leaveEvent(QEvent*)
{
    hovered_ = false;
    update();
    showTip();
}

// The release can land outside the slot after a press inside it; dragging off the badge thus calls
// the update off.
void UpdateSlot::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the badge does something; the spinner and the tick take the click and do nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
        && look() == Look::badge && updates_)
        updates_->applyStagedUpdate();
}

void UpdateSlot::hideEvent(QHideEvent*)
{
    // The tip is a window of its own and would otherwise stay on screen without its slot.
    tip_->hide();
}

void UpdateSlot::showEvent(QShowEvent*)
{
    // The slot may be shown again in the same window or moved to another. The filter is installed
    // once for each window and taken off the former one.
    if (watchedWindow_ == window())
        return;
    if (watchedWindow_)
        watchedWindow_->removeEventFilter(this);
    watchedWindow_ = window();
    watchedWindow_->installEventFilter(this);
}

bool UpdateSlot::eventFilter(QObject* watched, QEvent* event)
{
    // The tip stands in screen coordinates; when the window moves away under it, it goes.
    if (watched == watchedWindow_ && event->type() == QEvent::Move && hovered_)
        tip_->hide();
    // The base class returns false, so the window still gets its own events.
    return QWidget::eventFilter(watched, event);
}

} // namespace tovanel
