#pragma once

#include "base/result.h"
#include "capture/capture_failure.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tovanel {

// One screen (monitor) in global coordinates. A point of global space is one pixel on X11.
struct Display {
    QRect frame;

    bool operator==(const Display&) const = default;
};

// Takes the still pictures. The rules about which rectangle to take and what a picture means live
// in Capture; this is only the window system's side.
class Capturer {
public:
    virtual ~Capturer() = default;

    // Why this program may not take pictures of other programs' windows, or nothing when it may.
    virtual std::optional<QString> withheld() const = 0;

    // The screens, the primary one first; empty when none can be read.
    virtual QList<Display> displays() const = 0;

    // `rect` (in the window's own coordinates, inside the window) of window `id` as the window
    // itself draws it, whatever covers it. A window that is gone gives `windowClosed`, one that
    // is no longer on screen `windowHidden`, anything else `failed`.
    virtual Result<QImage, CaptureFailure> shootWindow(quint32 id, const QRect& rect) = 0;

    // `rect` (global, inside one display) of the screen as it would look without any window of
    // this program.
    virtual Result<QImage, CaptureFailure> shootScreen(const QRect& rect) = 0;
};

} // namespace tovanel
