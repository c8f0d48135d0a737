/*
 * Sizes and paints push buttons from a small set of measures plus colours supplied by each
 * subclass. ButtonStyle does all the layout and drawing, asking the virtual background(), ink()
 * and outline() for colours while it paints. Anything that is not a push button falls through to
 * the proxied Fusion style. Each apply() sets one shared instance of its style on the button, so a
 * style must hold no state belonging to a single button.
 */
#include "ui/controls/button_styles.h"

#include "ui/theme.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>

namespace tovanel {

namespace {

// A widget does not own the style set on it, so each style is made once and owned by the
// application, which outlives every button.
template <typename Style> Style* shared()
{
    static QPointer<Style> one;
    // The QPointer becomes null when the application deletes the style, so a later call makes a
    // new one instead of returning a dangling pointer.
    if (!one) {
        one = new Style;
        one->setParent(qApp);
    }
    return one;
}

} // namespace

// The proxy takes ownership of this Fusion instance, so it is separate from the application's own
// style.
ButtonStyle::ButtonStyle(Look look)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    , look_(look)
{
}

// Ignores the contents size Qt proposes and measures the label itself. With a padding of 14, a
// 50-pixel label gives a width of 50 + 28 = 78; a 16-pixel icon adds 16 and a gap of 4, making 98.
// An icon without text adds no gap. These measures must match those in drawControl(), or the
// content will not fit.
QSize ButtonStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& contents, const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (type != CT_PushButton || !button)
        return QProxyStyle::sizeFromContents(type, option, contents, widget);

    const QFontMetrics metrics(*look_.font);
    int width = metrics.horizontalAdvance(button->text) + 2 * look_.padding;
    int height = metrics.height();
    if (!button->icon.isNull()) {
        width += button->iconSize.width() + (button->text.isEmpty() ? 0 : 4);
        height = qMax(height, button->iconSize.height());
    }
    // A fixed height ignores the font and icon: with a minimum of 24, a 28-pixel label still gives
    // 24, whereas a growing button would give 28.
    height = look_.fixedHeight ? look_.minHeight : qMax(look_.minHeight, height);
    return { width, height };
}

void ButtonStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }

    // State_On makes a checked button look the same as one held down.
    const bool pressed = option->state & (State_Sunken | State_On);
    const bool enabled = option->state & State_Enabled;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The stroke runs along half-pixel lines so a 1-pixel outline stays sharp.
    const QRectF edge = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(edge, look_.radius, look_.radius);
    painter->setClipPath(shape);
    painter->fillPath(shape, background(pressed));
    if (const QColor stroke = outline(); stroke.isValid()) {
        // The path runs along the middle of the stroke, so clipping to it would cut off the outer
        // half. The clip is put back afterwards to keep the icon and text inside the rounded
        // shape.
        painter->setClipping(false);
        painter->setPen(QPen(stroke, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(shape);
        painter->setClipPath(shape);
    }

    QRect content = option->rect.adjusted(look_.padding, 0, -look_.padding, 0);
    if (!button->icon.isNull()) {
        const QPixmap pixmap = button->icon.pixmap(button->iconSize, painter->device()->devicePixelRatio(),
            enabled ? QIcon::Normal : QIcon::Disabled);
        const int textWidth = QFontMetrics(*look_.font).horizontalAdvance(button->text);
        const int gap = button->text.isEmpty() ? 0 : 4;
        const int total = button->iconSize.width() + gap + textWidth;
        // Centres icon, gap and text as one group. With content starting at 14 and 100 wide, a
        // 16-pixel icon, a gap of 4 and 40 pixels of text total 60, so the icon starts at 14 + 20
        // = 34. The qMax keeps a group that is too wide from starting left of the padding.
        const int left = content.left() + qMax(0, (content.width() - total) / 2);
        const QRect iconRect(left, content.top() + (content.height() - button->iconSize.height()) / 2,
            button->iconSize.width(), button->iconSize.height());
        painter->drawPixmap(iconRect, pixmap);
        // QRect::right() is the last pixel inside the rectangle, hence the + 1. An icon at 34 that
        // is 16 wide has its right at 49, so the text starts at 54. The rectangle is then exactly
        // as wide as the text, so centring does not shift it.
        content.setLeft(iconRect.right() + 1 + gap);
        content.setWidth(textWidth);
    }
    int flags = Qt::AlignCenter | Qt::TextSingleLine;
    flags |= proxy()->styleHint(SH_UnderlineShortcut, option, widget) ? Qt::TextShowMnemonic
                                                                      : Qt::TextHideMnemonic;
    painter->setFont(*look_.font);
    painter->setPen(ink(enabled));
    painter->drawText(content, flags, button->text);
    painter->restore();
}

// The values follow the order of Look: font, side padding, minimum height, fixed height, corner
// radius. Only the font's address is kept, so the font must live as long as the style.
OutlineButtonStyle::OutlineButtonStyle()
    : ButtonStyle({ &Theme::body(), 14, 30, false, 4 })
{
}

QPushButton* OutlineButtonStyle::apply(QPushButton* button)
{
    button->setStyle(shared<OutlineButtonStyle>());
    return button;
}

QColor OutlineButtonStyle::background(bool pressed) const
{
    return pressed ? Theme::field() : Theme::surface();
}

QColor OutlineButtonStyle::ink(bool enabled) const
{
    return enabled ? Theme::text() : Theme::dim();
}

QColor OutlineButtonStyle::outline() const
{
    return Theme::line();
}

PrimaryButtonStyle::PrimaryButtonStyle()
    : ButtonStyle({ &Theme::body(), 16, 30, false, 4 })
{
}

QPushButton* PrimaryButtonStyle::apply(QPushButton* button)
{
    button->setStyle(shared<PrimaryButtonStyle>());
    return button;
}

QColor PrimaryButtonStyle::background(bool pressed) const
{
    QColor colour = Theme::watching();
    // While pressed, the fill is three-quarters opaque, so what lies behind the button shows
    // through a little.
    colour.setAlphaF(pressed ? 0.75f : 1.0f);
    return colour;
}

QColor PrimaryButtonStyle::ink(bool) const
{
    return Qt::white;
}

SmallButtonStyle::SmallButtonStyle()
    : ButtonStyle({ &Theme::small(), 10, 24, true, 3 })
{
}

QPushButton* SmallButtonStyle::apply(QPushButton* button)
{
    button->setStyle(shared<SmallButtonStyle>());
    return button;
}

QColor SmallButtonStyle::background(bool pressed) const
{
    return pressed ? Theme::field() : Theme::surface();
}

QColor SmallButtonStyle::ink(bool) const
{
    return Theme::text();
}

QColor SmallButtonStyle::outline() const
{
    return Theme::line();
}

} // namespace tovanel
