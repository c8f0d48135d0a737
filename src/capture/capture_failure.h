#pragma once

#include <QString>

#include <utility>

namespace tovanel {

// Why a snapshot could not be taken. Callers show `reason()` to the user as the behavior's problem.
struct CaptureFailure {
    enum class Kind {
        // The window system or the geometry failed; `detail` is a ready-made text.
        failed,
        // This program may not take pictures of the screen.
        permission,
        // The area's window does not exist, or the area names none.
        windowClosed,
        // The window exists but is not on screen, or the area lies outside it.
        windowHidden,
        // The picture came back as one colour.
        refuses,
        // The window has not yet drawn itself where the picture would be since the window system
        // began to keep its pixels apart: what lies there is still what was over it then, which may
        // be another program's. A watch looks again shortly; shown, it reads as `refuses`.
        notDrawn,
    };

    Kind kind = Kind::failed;
    // Only for `failed`.
    QString detail;
    // Only for `windowClosed`: another window of the same program that is open instead ("Program —
    // Title"), when the area may not be read from it; empty otherwise.
    QString instead;

    static CaptureFailure failed(const QString& detail) { return { Kind::failed, detail, {} }; }
    static CaptureFailure permission() { return { Kind::permission, {}, {} }; }
    static CaptureFailure windowClosed(QString instead = {})
    {
        return { Kind::windowClosed, {}, std::move(instead) };
    }
    static CaptureFailure windowHidden() { return { Kind::windowHidden, {}, {} }; }
    static CaptureFailure refuses() { return { Kind::refuses, {}, {} }; }
    static CaptureFailure notDrawn() { return { Kind::notDrawn, {}, {} }; }

    // The user's text, made in the interface language at the moment it is asked for.
    QString reason() const;

    bool operator==(const CaptureFailure&) const = default;
};

} // namespace tovanel
