#pragma once

#include "platform/windows.h"

#include <QList>
#include <QtGlobal>

#include <optional>

namespace tovanel {

// The window the user has in front.
class FrontWindow {
public:
    virtual ~FrontWindow() = default;

    // The window in use: none when no window is active or the active one is this program's;
    // otherwise the front-most on-screen window of the active window's program, none when that
    // program has no such window.
    virtual std::optional<WindowInfo> window() const = 0;

    // The same choice over what the window system reported: the active window's number (0 for
    // none) and process (0 when unknown), this process, and the on-screen list front-most first.
    // A program that does not name its process is known only by its active window itself.
    static std::optional<WindowInfo> choose(
        quint32 activeId, qint32 activePid, qint32 ownPid, const QList<WindowInfo>& onScreen);
};

} // namespace tovanel
