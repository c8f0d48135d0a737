#include "platform/session.h"

#include "text/l10n.h"

#include <QtGlobal>

namespace tovanel {

bool waylandSession(QStringView type)
{
    return type.compare(QStringLiteral("wayland"), Qt::CaseInsensitive) == 0;
}

bool waylandSession()
{
    // A process is given its session when it starts and keeps it for its life; asked at every look
    // of every watch, the environment was searched again each time.
    static const bool wayland = waylandSession(qEnvironmentVariable("XDG_SESSION_TYPE"));
    return wayland;
}

std::optional<QString> sessionWithholdsWindows(bool wayland)
{
    if (!wayland)
        return std::nullopt;
    return L10n::text(QStringLiteral("This is a Wayland session, which hides other programs' windows from "
                                     "Tovanel. Log in to an X11 session to take snapshots."));
}

std::optional<QString> sessionWithholdsWindows()
{
    return sessionWithholdsWindows(waylandSession());
}

} // namespace tovanel
