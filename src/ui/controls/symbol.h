#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace tovanel {

// The few pictograms of the interface, drawn as strokes: there is no system symbol font on the
// desktop to take them from, and a font glyph would change with the user's fonts.
namespace Symbol {

enum class Shape {
    plus,
    xmark,
    chevronDown,
    chevronLeft,
    chevronRight,
    checkmark,
    arrowUturnLeft,
    gear,
    pin,
    arrowUpForwardSquare,
    docText,
};

// The chevrons that point back to the start of a line and on to its end, in the reading direction
// of the interface.
Shape chevronBack();
Shape chevronOn();

// Strokes the shape centred in `area`, `weight` pixels wide.
void draw(QPainter& painter, Shape shape, const QRectF& area, const QColor& colour, qreal weight);

// An icon of the shape, `side` pixels square, in `colour`, and in `disabled` when its button is
// disabled (the same colour when that is invalid).
QIcon icon(Shape shape, int side, const QColor& colour, const QColor& disabled = {});

} // namespace Symbol

// A button that is only its symbol: no bevel, frame or hover look. The whole square takes clicks.
class SymbolButton : public QAbstractButton {
    Q_OBJECT

public:
    SymbolButton(Symbol::Shape shape, int side, qreal weight, QWidget* parent = nullptr);

    void setColours(const QColor& colour, const QColor& disabled);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    Symbol::Shape shape_;
    int side_;
    qreal weight_;
    QColor colour_;
    QColor disabled_;
};

} // namespace tovanel
