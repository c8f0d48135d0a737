/*
 * Draws pictograms as stroked paths, scaled to the square they are given. Symbol::draw() is the
 * one place that knows the shapes: icon() uses it to render pixmaps for two button states, and
 * SymbolButton calls it at each paint with the colour for its enabled state. Coordinates in the
 * path code are mostly fractions of the square's side, measured from its top left, with y growing
 * downwards.
 */
#include "ui/controls/symbol.h"

#include "ui/theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace tovanel {

namespace Symbol {

Shape chevronBack()
{
    // The direction is read at the time of the call, and the result is a fixed shape: after a
    // change of direction the caller has to ask again.
    return QGuiApplication::isRightToLeft() ? Shape::chevronRight : Shape::chevronLeft;
}

Shape chevronOn()
{
    return QGuiApplication::isRightToLeft() ? Shape::chevronLeft : Shape::chevronRight;
}

void draw(QPainter& painter, Shape shape, const QRectF& area, const QColor& colour, qreal weight)
{
    // Every shape is drawn inside a centred square, inset by half the stroke so nothing is cut.
    const qreal side = qMin(area.width(), area.height()) - weight;
    // For a 14 by 14 area and weight 2, side is 12 and the box runs from 1 to 13, so strokes on
    // its edge reach 0 and 14.
    const QRectF box(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    QPainterPath path;
    switch (shape) {
    case Shape::plus:
        path.moveTo(box.center().x(), box.top());
        path.lineTo(box.center().x(), box.bottom());
        path.moveTo(box.left(), box.center().y());
        path.lineTo(box.right(), box.center().y());
        break;
    case Shape::xmark:
        path.moveTo(box.topLeft());
        path.lineTo(box.bottomRight());
        path.moveTo(box.topRight());
        path.lineTo(box.bottomLeft());
        break;
    case Shape::chevronDown:
        path.moveTo(box.left(), box.top() + side * 0.25);
        path.lineTo(box.center().x(), box.top() + side * 0.75);
        path.lineTo(box.right(), box.top() + side * 0.25);
        break;
    case Shape::chevronLeft:
        // Half as wide as it is high, so both arms run at 45 degrees; the span from 0.2 to 0.7
        // sits slightly left of centre.
        path.moveTo(box.left() + side * 0.7, box.top());
        path.lineTo(box.left() + side * 0.2, box.center().y());
        path.lineTo(box.left() + side * 0.7, box.bottom());
        break;
    case Shape::chevronRight:
        path.moveTo(box.left() + side * 0.3, box.top());
        path.lineTo(box.left() + side * 0.8, box.center().y());
        path.lineTo(box.left() + side * 0.3, box.bottom());
        break;
    case Shape::checkmark:
        path.moveTo(box.left(), box.top() + side * 0.55);
        path.lineTo(box.left() + side * 0.36, box.top() + side * 0.88);
        path.lineTo(box.right(), box.top() + side * 0.15);
        break;
    case Shape::arrowUturnLeft:
        // A head pointing left on the upper shaft, which turns down and back below it.
        path.moveTo(box.left() + side * 0.28, box.top() + side * 0.08);
        path.lineTo(box.left(), box.top() + side * 0.34);
        path.lineTo(box.left() + side * 0.28, box.top() + side * 0.6);
        path.moveTo(box.left(), box.top() + side * 0.34);
        path.lineTo(box.left() + side * 0.66, box.top() + side * 0.34);
        // The circle spans 0.34 to 0.98 both ways. Starting at 90 degrees, its top, at (0.66,
        // 0.34), the arc meets the end of the shaft; -180 sweeps clockwise down the right side to
        // (0.66, 0.98), where the last line carries on to the left.
        path.arcTo(
            QRectF(box.left() + side * 0.34, box.top() + side * 0.34, side * 0.64, side * 0.64), 90, -180);
        path.lineTo(box.left() + side * 0.3, box.top() + side * 0.98);
        break;
    case Shape::gear: {
        // A ring with eight short teeth around it.
        const QPointF centre = box.center();
        path.addEllipse(centre, side * 0.27, side * 0.27);
        for (int tooth = 0; tooth < 8; ++tooth) {
            const qreal angle = tooth * M_PI / 4;
            const QPointF direction(std::cos(angle), std::sin(angle));
            // Teeth start at 0.34, clear of the ring at 0.27, and end at 0.5, the edge of the box.
            // Tooth 1 stands at 45 degrees.
            path.moveTo(centre + direction * side * 0.34);
            path.lineTo(centre + direction * side * 0.5);
        }
        break;
    }
    case Shape::pin:
        // A drawing pin seen from the side: the head, its collar and the point below.
        path.moveTo(box.left() + side * 0.3, box.top());
        path.lineTo(box.left() + side * 0.7, box.top());
        path.moveTo(box.left() + side * 0.38, box.top());
        path.lineTo(box.left() + side * 0.38, box.top() + side * 0.42);
        path.lineTo(box.left() + side * 0.18, box.top() + side * 0.62);
        path.lineTo(box.left() + side * 0.82, box.top() + side * 0.62);
        path.lineTo(box.left() + side * 0.62, box.top() + side * 0.42);
        path.lineTo(box.left() + side * 0.62, box.top());
        path.moveTo(box.center().x(), box.top() + side * 0.62);
        path.lineTo(box.center().x(), box.bottom());
        break;
    case Shape::docText:
        // A page taller than wide with three lines of text.
        path.addRect(QRectF(box.left() + side * 0.18, box.top(), side * 0.64, side));
        for (const qreal y : { 0.3, 0.5, 0.7 }) {
            path.moveTo(box.left() + side * 0.34, box.top() + side * y);
            path.lineTo(box.left() + side * 0.66, box.top() + side * y);
        }
        break;
    case Shape::arrowUpForwardSquare:
        // A square open at its top right corner, with an arrow leaving through the opening.
        path.moveTo(box.left() + side * 0.45, box.top());
        path.lineTo(box.left(), box.top());
        path.lineTo(box.left(), box.bottom());
        path.lineTo(box.right(), box.bottom());
        path.lineTo(box.right(), box.top() + side * 0.55);
        path.moveTo(box.left() + side * 0.4, box.top() + side * 0.6);
        path.lineTo(box.right(), box.top());
        // Both strokes of the head are 0.38 long and meet at the corner.
        path.moveTo(box.left() + side * 0.62, box.top());
        path.lineTo(box.right(), box.top());
        path.lineTo(box.right(), box.top() + side * 0.38);
        break;
    }
    // Saved because the pen, brush and render hint are changed here, and the caller goes on with
    // its own.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Open paths would be filled as if closed if the caller's brush were left set.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

namespace {

QPixmap picture(Shape shape, int side, const QColor& colour)
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // At ratio 2, side 16 gives 32 by 32 device pixels, while setDevicePixelRatio keeps the
    // painter's coordinates at 0 to 16; it has to be set before the painter begins.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // A seventh of the side, so 14 gives a stroke of 2; below 8.4 the minimum of 1.2 takes over
    // and keeps small icons visible.
    draw(painter, shape, QRectF(0, 0, side, side), colour, qMax<qreal>(1.2, side / 7.0));
    return pixmap;
}

} // namespace

QIcon icon(Shape shape, int side, const QColor& colour, const QColor& disabled)
{
    QIcon made;
    made.addPixmap(picture(shape, side, colour), QIcon::Normal);
    // Without a pixmap for this state the style would grey the normal one itself.
    made.addPixmap(picture(shape, side, disabled.isValid() ? disabled : colour), QIcon::Disabled);
    return made;
}

} // namespace Symbol

SymbolButton::SymbolButton(Symbol::Shape shape, int side, qreal weight, QWidget* parent)
    : QAbstractButton(parent)
    , shape_(shape)
    , side_(side)
    , weight_(weight)
    , colour_(Theme::text())
    , disabled_(Theme::dim())
{
    // A click leaves the keyboard focus where it is, and Tab passes the button by.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setFixedSize(sizeHint());
}

void SymbolButton::setColours(const QColor& colour, const QColor& disabled)
{
    colour_ = colour;
    disabled_ = disabled;
    update();
}

QSize SymbolButton::sizeHint() const
{
    // A little room around the symbol, so the click target is not only the strokes.
    return { side_ + 8, side_ + 8 };
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area(QPointF(0, 0), QSizeF(side_, side_));
    // Centres the symbol: side 12 gives a 20 by 20 button and an offset of 4.
    Symbol::draw(painter, shape_, area.translated((width() - side_) / 2.0, (height() - side_) / 2.0),
        isEnabled() ? colour_ : disabled_, weight_);
}

bool SymbolButton::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

} // namespace tovanel
