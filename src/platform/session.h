#pragma once

#include <QString>

#include <optional>

namespace tovanel {

// Why the desktop session keeps other programs' windows from this program, or nothing when it
// does not. In a Wayland session an X client sees only the other X clients, so snapshots and
// acting would silently miss most windows: better to say so once, clearly.
std::optional<QString> sessionWithholdsWindows();

// Whether the desktop session is a Wayland one, as the session says of itself.
bool waylandSession();

} // namespace tovanel
