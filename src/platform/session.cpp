#include "platform/session.h"

#include "text/l10n.h"

#include <QtGlobal>

namespace tovanel {

bool waylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE").compare(QStringLiteral("wayland"), Qt::CaseInsensitive)
        == 0;
}

std::optional<QString> sessionWithholdsWindows()
{
    if (!waylandSession())
        return std::nullopt;
    return L10n::text(QStringLiteral("This is a Wayland session, which hides other programs' windows from "
                                     "Tovanel. Log in to an X11 session to take snapshots."));
}

} // namespace tovanel
