/*
 * Draws the rounded box and the on/off chip used around the exploring window, and empties layouts
 * that are about to be filled again. Both widgets paint themselves from values given at
 * construction, so a different look means a new widget.
 */
#include "ui/exploring/explore_parts.h"

#include "ui/controls/symbol.h"
#include "ui/theme.h"

#include <QFontMetrics>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

namespace tovanel {

namespace {

constexpr qreal chipRadius = 4;
constexpr int chipHeight = 28;
constexpr int chipPadding = 10;
constexpr int chipSpacing = 5;
constexpr int chipSymbol = 10;

} // namespace

Bubble::Bubble(const QColor& stroke, const QColor& fill, QWidget* parent, qreal radius)
    : QWidget(parent)
    , stroke_(stroke)
    , fill_(fill)
    , radius_(radius)
{
}

void Bubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1-wide stroke on whole pixels and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(stroke_.isValid() ? QPen(stroke_, 1) : QPen(Qt::NoPen));
    painter.setBrush(fill_.isValid() ? QBrush(fill_) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(box, radius_, radius_);
}

ExploreChip::ExploreChip(const QString& title, bool on, bool fixed, QWidget* parent)
    : QAbstractButton(parent)
    , title_(title)
    , on_(on)
{
    // `fixed()` reads this enabled state back, so enabling or disabling a chip later also changes
    // what it reports.
    setEnabled(!fixed);
    setCursor(fixed ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setFixedHeight(chipHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ExploreChip::sizeHint() const
{
    // Must add up as `paintEvent` lays things out: a title 60 wide gives 10 + 10 + 5 + 60 + 10 =
    // 95, and painting leaves the words 95 - 20 - 5 - 10 = 60.
    const int text = QFontMetrics(Theme::body()).horizontalAdvance(title_);
    return { chipPadding + chipSymbol + chipSpacing + text + chipPadding, chipHeight };
}

void ExploreChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, chipRadius, chipRadius);
    painter.fillPath(shape, on_ ? Theme::watching() : Theme::surface());
    // Filling a path draws no outline, so the border is a second step, needed only while off.
    if (!on_) {
        painter.setPen(QPen(Theme::line(), 1));
        painter.drawPath(shape);
    }
    const QColor ink = on_ ? QColor(Qt::white) : Theme::text();
    const QRectF symbol(chipPadding, (height() - chipSymbol) / 2.0, chipSymbol, chipSymbol);
    Symbol::draw(painter, on_ ? Symbol::Shape::checkmark : Symbol::Shape::plus, symbol, ink, 2);
    painter.setFont(Theme::body());
    painter.setPen(ink);
    const QRectF words(
        symbol.right() + chipSpacing, 0, width() - symbol.right() - chipSpacing - chipPadding, height());
    painter.drawText(words, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title_);
}

void emptyLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once, since deletion waits for the event loop and the widget would
            // otherwise stay on screen beside its replacement. The wait also matters when the
            // widget is the very button whose click led here.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace tovanel
