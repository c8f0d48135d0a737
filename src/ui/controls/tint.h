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
    // The colour it already has: a new palette would only repaint it, and views tint at every refresh.
    bool same = true;
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        same = same && palette.isBrushSet(group, role) && palette.color(group, role) == colour;
    if (same)
        return;
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

} // namespace tovanel
