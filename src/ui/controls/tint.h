#pragma once

#include "ui/theme.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

namespace tovanel {

// Gives one widget one colour of its palette (its text, its background), leaving the rest as the
// application's palette has it.
inline void tint(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// The system font of the theme at another size and weight, for the few texts (titles, tags) that
// use none of the theme's named fonts.
inline QFont systemFont(int pixels, QFont::Weight weight)
{
    QFont font = Theme::body();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace tovanel
