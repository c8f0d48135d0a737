#include "platform/front_window.h"

namespace tovanel {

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

} // namespace tovanel
