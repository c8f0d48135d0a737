#include "platform/front_window.h"

namespace tovanel {

FrontSaved FrontWindow::save() const
{
    const quint32 id = activeId();
    if (id == 0)
        return {};
    return { id };
}

std::optional<WindowInfo> FrontWindow::choose(
    quint32 activeId, qint32 activePid, qint32 ownPid, const QList<WindowInfo>& onScreen)
{
    if (activeId == 0 || (activePid != 0 && activePid == ownPid))
        return std::nullopt;
    for (const WindowInfo& window : onScreen) {
        if (!window.isOnScreen)
            continue;
        if (activePid != 0 ? window.pid == activePid : window.id == activeId)
            return window;
    }
    return std::nullopt;
}

FrontOver FrontWindow::overIn(const QList<Stacked>& frontToBack, const QPointF& at, quint32 targetId)
{
    for (const Stacked& window : frontToBack) {
        if (window.lookThrough || !holds(window.bounds, at))
            continue;
        if (window.ours)
            return FrontOver::ours;
        return window.id == targetId ? FrontOver::clear : FrontOver::covered;
    }
    return FrontOver::covered;
}

} // namespace tovanel
