#include "ui/main/mark_view.h"

#include "ui/main/mark.h"
#include "ui/main/mood.h"

#include <QEvent>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QWindow>

#include <cmath>

namespace tovanel {

MarkView::MarkView(qreal size, Mood* mood, QWidget* parent)
    : QWidget(parent)
    , size_(size)
    , mood_(mood)
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    if (mood) {
        connect(mood, &Mood::levelsChanged, this, &MarkView::follow);
        view_ = mood->addView([this] {
            seen_ = seen();
            // Back in sight after frames were passed over: the newest levels at once.
            if (seen_ && behind_)
                follow();
            return seen_;
        });
    }
}

// Seen while its window is on screen: shown, not minimised, and exposed by the window system (a
// window hidden to the tray, or on another desktop, is not), and the mark not wholly under other
// programs' windows. The window's native number only once it has one: asking must never make one.
bool MarkView::seen() const
{
    const QWindow* handle = window()->windowHandle();
    if (!isVisible() || window()->isMinimized() || !handle || !handle->isExposed())
        return false;
    const WId native = window()->internalWinId();
    if (native == 0 || !mood_)
        return true;
    // In the window's device pixels, rounded outwards: a part of a pixel still shows.
    const qreal ratio = devicePixelRatioF();
    const QRect inWindow
        = QRectF(QPointF(mapTo(window(), QPoint(0, 0))) * ratio, QSizeF(size()) * ratio).toAlignedRect();
    return !mood_->hidden(quint32(native), inWindow);
}

void MarkView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!mood_)
        return;
    // The window and its native window are there once the view is shown; a view moved into another
    // window hears that one.
    QWidget* top = window();
    if (heard_ != top) {
        if (heard_)
            heard_->removeEventFilter(this);
        heard_ = top;
        top->installEventFilter(this);
    }
    if (QObject* handle = top->windowHandle(); heardHandle_ != handle) {
        if (heardHandle_)
            heardHandle_->removeEventFilter(this);
        heardHandle_ = handle;
        if (handle)
            handle->installEventFilter(this);
    }
    mood_->lookAtViewsSoon();
}

void MarkView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (mood_)
        mood_->lookAtViewsSoon();
}

bool MarkView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowStateChange:
    case QEvent::Expose:
    case QEvent::Show:
    case QEvent::Hide:
        if (mood_)
            mood_->lookAtViewsSoon();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

MarkView::~MarkView()
{
    if (mood_)
        mood_->removeView(view_);
}

void MarkView::setBackground(const QColor& colour)
{
    background_ = colour;
    setAttribute(Qt::WA_OpaquePaintEvent, colour.isValid() && colour.alpha() == 255);
    update();
}

QSize MarkView::sizeHint() const
{
    const int side = int(std::ceil(size_));
    return { side, side };
}

const QList<double>& MarkView::levels() const
{
    static const QList<double> full = Mark::full();
    return mood_ ? mood_->levels() : full;
}

void MarkView::follow()
{
    // A view out of sight makes its picture when it is next painted.
    if (!isVisible())
        return;
    // A window under other programs' windows is still exposed, so a repaint would reach the window
    // system: while the animation runs, frames are passed over until the mark is seen again. The
    // answer is the one the mood asked for when last told that the views may have changed; working
    // it out again at each of the 30 frames would tell nothing new.
    if (mood_ && mood_->running() && !seen_) {
        behind_ = true;
        return;
    }
    behind_ = false;
    const QList<double>& now = levels();
    // The ratio the picture on screen was made for: a window moved to a screen of another ratio is
    // painted anew, and that paint makes the picture for the new one.
    const qreal ratio = picture_.isNull() ? devicePixelRatioF() : picture_.devicePixelRatio();
    QImage next = Mark::picture(QRectF(0, 0, size_, size_), ratio, now);
    pictured_ = now;
    if (next == picture_)
        return;
    picture_ = std::move(next);
    // Painted at once rather than asked for on the next turn of the event loop: one frame is one
    // wake-up, and the small square goes to the window system straight away.
    repaint();
}

void MarkView::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    if (picture_.isNull() || pictured_ != levels() || picture_.devicePixelRatio() != ratio) {
        pictured_ = levels();
        picture_ = Mark::picture(QRectF(0, 0, size_, size_), ratio, pictured_);
    }
    QPainter painter(this);
    if (testAttribute(Qt::WA_OpaquePaintEvent))
        painter.fillRect(rect(), background_);
    painter.drawImage(QPointF(0, 0), picture_);
}

} // namespace tovanel
