/*
 * Turns a failure's kind into the sentence shown to the user, with `detail` or `instead` filled in
 * where the kind carries one.
 */
#include "capture/capture_failure.h"

#include "text/l10n.h"

namespace tovanel {

QString CaptureFailure::reason() const
{
    switch (kind) {
    case Kind::failed:
        return L10n::text(
            QStringLiteral("Could not take a snapshot: {reason}"), { { QStringLiteral("reason"), detail } });
    case Kind::permission:
        return L10n::text(QStringLiteral("This session hides other programs' windows from Tovanel"));
    case Kind::windowClosed:
        // Set when the area matched another window of its program but the caller refused that one.
        if (!instead.isEmpty())
            return L10n::text(QStringLiteral("Its window is closed. Open instead: {window}"),
                { { QStringLiteral("window"), instead } });
        return L10n::text(QStringLiteral("Its window is closed"));
    case Kind::windowHidden:
        return L10n::text(QStringLiteral("Its window is minimised or hidden"));
    case Kind::refuses:
    case Kind::notDrawn:
        return L10n::text(QStringLiteral("Its window cannot be read"));
    }
    // Reached only by a value outside the enum; with no default label, compilers can warn of an
    // unhandled kind.
    return {};
}

} // namespace tovanel
