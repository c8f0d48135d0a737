#include "platform/session.h"

#include "text/l10n.h"

#include <QtGlobal>

namespace tovanel {

std::optional<QString> sessionWithholdsWindows()
{
    if (qEnvironmentVariable("XDG_SESSION_TYPE").compare(QStringLiteral("wayland"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return L10n::text(QStringLiteral("This is a Wayland session, which hides other programs' windows from "
                                     "Tovanel. Log in to an X11 session to take snapshots."));
}

} // namespace tovanel
