#include "ui/main/menu_bar.h"

#include <QAction>
#include <QStyle>

namespace tovanel {

MenuBar::MenuBar(QWidget* parent)
    : QMenuBar(parent)
{
}

QSize MenuBar::sizeHint() const
{
    QSize hint = QMenuBar::sizeHint();
    if (!isRightToLeft())
        return hint;
    // As Qt adds them up left to right: each item with the spacing before it, the frame on both
    // sides and the margin after the last.
    const int spacing = style()->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, this);
    const int frame = style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, this);
    const int margin = style()->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, this);
    int width = 2 * frame + margin;
    for (QAction* action : actions()) {
        const QRect item = action->isVisible() ? actionGeometry(action) : QRect();
        if (!item.isEmpty())
            width += item.width() + spacing;
    }
    hint.setWidth(width);
    return hint;
}

} // namespace tovanel
