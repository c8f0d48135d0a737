#pragma once

#include <QColor>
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

} // namespace tovanel
