/*
 * Works out which window counts as in use and whether a window is wholly covered. choose() and
 * hiddenIn() judge only the lists passed in, while save() and inUse() query the virtual
 * activeId(), window() and hasFocus().
 */
#include "platform/front_window.h"

#include <QRegion>

#include <cmath>

namespace tovanel {

FrontSaved FrontWindow::save() const
{
    const quint32 id = activeId();
    if (id == 0)
        return {};
    return { id };
}

bool FrontWindow::inUse(const WindowInfo& window, bool forKeys) const
{
    const std::optional<WindowInfo> now = this->window();
    return now && sameLife(*now, window) && (!forKeys || hasFocus(window));
}

std::optional<WindowInfo> FrontWindow::choose(
    quint32 activeId, qint32 activePid, qint32 ownPid, const QList<WindowInfo>& onScreen)
{
    if (activeId == 0 || (activePid != 0 && activePid == ownPid))
        return std::nullopt;
    for (const WindowInfo& window : onScreen) {
        if (!window.isOnScreen)
            continue;
        // With window 7 of process 50 active and window 9 of process 50 listed before it, 9 is
        // returned.
        if (activePid != 0 ? window.pid == activePid : window.id == activeId)
            return window;
    }
    return std::nullopt;
}

bool FrontWindow::hiddenIn(const QList<Stacked>& frontToBack, const QRect& rect, quint32 targetId)
{
    if (rect.isEmpty())
        return false;
    QRegion above;
    for (const Stacked& window : frontToBack) {
        // Only windows listed before the target have been gathered by now, so those beneath it
        // never count.
        if (window.id == targetId)
            return QRegion(rect).subtracted(above).isEmpty();
        if (window.lookThrough || window.ours || window.shaded)
            continue;
        // Only the whole pixels a window's bounds take up hide anything: a part of a pixel leaves it
        // showing.
        const QRectF& b = window.bounds;
        // Edges round inward: bounds from 10.4 to 20.6 cover pixels 11 to 19, the end being
        // exclusive.
        const QPoint topLeft(int(std::ceil(b.left())), int(std::ceil(b.top())));
        const QPoint end(int(std::floor(b.right())), int(std::floor(b.bottom())));
        if (end.x() > topLeft.x() && end.y() > topLeft.y())
            above += QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()));
    }
    return false;
}

} // namespace tovanel
