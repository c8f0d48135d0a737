#include "ui/area_picker/area_overlay.h"

#include "ui/area_picker/area_picker.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tovanel {

namespace {

// How far from a handle's point a press still takes the handle, along each axis.
constexpr double handleReach = 9;
constexpr double handleSide = 9;
constexpr double dimming = 0.45;

} // namespace

std::array<QPointF, 8> handles(const QRectF& r)
{
    const double midX = r.left() + r.width() / 2;
    const double midY = r.top() + r.height() / 2;
    return { QPointF(r.left(), r.top()), QPointF(midX, r.top()), QPointF(r.right(), r.top()),
        QPointF(r.right(), midY), QPointF(r.right(), r.bottom()), QPointF(midX, r.bottom()),
        QPointF(r.left(), r.bottom()), QPointF(r.left(), midY) };
}

AreaOverlay::AreaOverlay(AreaPicker* picker, const QRect& screen, QImage still)
    : QWidget(nullptr,
        Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
    , picker_(picker)
    , still_(std::move(still))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (still_.isNull()) {
        // A compositor blends the window over the live screen.
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(screen);
}

QRectF AreaOverlay::local(const QRectF& global) const
{
    return global.translated(-QPointF(geometry().topLeft()));
}

void AreaOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    if (!still_.isNull())
        painter.drawImage(bounds, still_);
    else {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(bounds, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    const std::optional<QRectF>& drawn = picker_->rect();
    QPainterPath dim;
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(bounds);
    if (drawn)
        dim.addRect(local(*drawn));
    painter.fillPath(dim, QColor::fromRgbF(0, 0, 0, dimming));
    if (!drawn)
        return;

    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = local(*drawn);
    // Just outside the area, so the line covers none of it.
    painter.setPen(QPen(Theme::watching(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(-1, -1, 1, 1));

    painter.setPen(QPen(Theme::watching(), 1));
    painter.setBrush(Qt::white);
    for (const QPointF& point : handles(area)) {
        painter.drawRect(
            QRectF(point.x() - handleSide / 2, point.y() - handleSide / 2, handleSide, handleSide));
    }

    const QString text = picker_->label();
    painter.setFont(Theme::mono());
    const QFontMetricsF metrics(Theme::mono());
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    // Below the area, or above it when the screen ends first.
    double y = area.bottom() + 8;
    if (y + size.height() > bounds.bottom() - 4)
        y = area.top() - 8 - size.height();
    const double x = area.left();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(32, 32, 32, int(std::lround(0.92 * 255))));
    painter.drawRoundedRect(QRectF(x - 6, y - 3, size.width() + 12, size.height() + 6), 3, 3);
    painter.setPen(Theme::text());
    painter.drawText(QRectF(QPointF(x, y), size), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void AreaOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Override-redirect windows get no focus from the window manager: take it, for the keys.
    activateWindow();
    setFocus(Qt::MouseFocusReason);
    const QPointF p = event->globalPosition();
    if (const std::optional<QRectF>& current = picker_->rect()) {
        const std::array<QPointF, 8> points = handles(*current);
        for (int i = 0; i < 8; ++i) {
            if (std::abs(points[size_t(i)].x() - p.x()) <= handleReach
                && std::abs(points[size_t(i)].y() - p.y()) <= handleReach) {
                drag_ = Drag { Drag::Kind::handle, p, *current, i };
                return;
            }
        }
        if (current->contains(p)) {
            drag_ = Drag { Drag::Kind::moving, p, *current, 0 };
            return;
        }
    }
    drag_ = Drag { Drag::Kind::drawing, p, {}, 0 };
    picker_->update(QRectF(p, QSizeF(0, 0)));
}

void AreaOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (!drag_)
        return;
    const QPointF p = event->globalPosition();
    const Drag& d = *drag_;
    switch (d.kind) {
    case Drag::Kind::drawing:
        picker_->update(QRectF(std::min(p.x(), d.from.x()), std::min(p.y(), d.from.y()),
            std::abs(p.x() - d.from.x()), std::abs(p.y() - d.from.y())));
        break;
    case Drag::Kind::moving:
        picker_->update(d.start.translated(p - d.from));
        break;
    case Drag::Kind::handle: {
        const int i = d.handle;
        const double left = (i == 0 || i == 6 || i == 7) ? p.x() : d.start.left();
        const double right = (i == 2 || i == 3 || i == 4) ? p.x() : d.start.right();
        const double top = (i == 0 || i == 1 || i == 2) ? p.y() : d.start.top();
        const double bottom = (i == 4 || i == 5 || i == 6) ? p.y() : d.start.bottom();
        // An edge dragged across the opposite one turns the rectangle over.
        picker_->update(QRectF(
            std::min(left, right), std::min(top, bottom), std::abs(right - left), std::abs(bottom - top)));
        break;
    }
    }
}

void AreaOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !drag_)
        return;
    drag_.reset();
    picker_->landed();
}

void AreaOverlay::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        picker_->next();
        return;
    case Qt::Key_Escape:
        picker_->cancel();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace tovanel
