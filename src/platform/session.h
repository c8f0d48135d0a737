#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace tovanel {

// Why the desktop session keeps other programs' windows from this program, or nothing when it
// does not. In a Wayland session an X client sees only the other X clients, so snapshots and
// acting would silently miss most windows: better to say so once, clearly.
std::optional<QString> sessionWithholdsWindows();
// The same for a session that is, or is not, a Wayland one.
std::optional<QString> sessionWithholdsWindows(bool wayland);

// Whether the desktop session is a Wayland one, as the session said of itself when this process
// started.
bool waylandSession();
// Whether a session of this type (as XDG_SESSION_TYPE names it) is a Wayland one.
bool waylandSession(QStringView type);

} // namespace tovanel
