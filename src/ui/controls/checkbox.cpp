/*
 * Draws the box and turns a click into a request. A click leaves the stored value alone and emits
 * set() with its opposite; the box changes when setOn() is called, which stores the value and
 * schedules the paint that reads it.
 */
#include "ui/controls/checkbox.h"

#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace tovanel {

namespace {
constexpr int side = 14;
}

Checkbox::Checkbox(QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedSize(side, side);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Asked here because clicked still arrives while the box is locked, as locking does not
        // disable the widget.
        if (!locked_)
            emit set(!isOn_);
    });
}

void Checkbox::setOn(bool on)
{
    if (isOn_ == on)
        return;
    isOn_ = on;
    update();
}

void Checkbox::setLocked(bool locked)
{
    if (locked_ == locked)
        return;
    locked_ = locked;
    update();
}

QSize Checkbox::sizeHint() const
{
    return { side, side };
}

bool Checkbox::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void Checkbox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, from 0.5 to 13.5, so the 1-pixel outline covers whole pixels
    // and is not cut at the edge.
    const QRectF box = QRectF(0, 0, side, side).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 2, 2);

    if (isOn_) {
        QColor fill = Theme::watching();
        if (locked_)
            fill.setAlphaF(0.55f);
        painter.fillPath(shape, fill);
        // A bold check drawn as a path: there is no system symbol font to take it from.
        QPainterPath check;
        check.moveTo(3.8, 7.2);
        check.lineTo(6.0, 9.5);
        check.lineTo(10.3, 4.6);
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(check);
    } else {
        painter.fillPath(shape, Theme::surface());
        painter.setPen(QPen(Theme::line(), 1));
        painter.drawPath(shape);
    }
}

} // namespace tovanel
