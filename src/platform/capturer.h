#pragma once

#include "base/result.h"
#include "capture/capture_failure.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace tovanel {

// One screen (monitor) in global coordinates. A point of global space is one pixel on X11.
struct Display {
    QRect frame;

    bool operator==(const Display&) const = default;
};

// What the window system reports as drawn in one window, or on the screen, kept by whoever wants
// to know whether a picture taken earlier still shows what is there. Dropping it ends the reports.
class Damage {
public:
    virtual ~Damage() = default;

    // Everything drawn since this record was opened or last read, in the coordinates pictures are
    // taken in (the window's own pixels; global for the screen), and the record starts afresh.
    // Nothing when the window system lost count (the window went, the report could not be read,
    // something it cannot report may have changed the pixels): then anything may have changed.
    virtual std::optional<QRegion> drawn() = 0;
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

    // A record of what is drawn in window `id`, or on the screen inside `rect` (global), from now
    // on; nothing when the window system cannot report drawing. Open it before the picture it is
    // to vouch for, so that nothing drawn while that picture is taken goes unreported.
    virtual std::unique_ptr<Damage> followWindow(quint32 id)
    {
        Q_UNUSED(id);
        return nullptr;
    }
    virtual std::unique_ptr<Damage> followScreen(const QRect& rect)
    {
        Q_UNUSED(rect);
        return nullptr;
    }
};

} // namespace tovanel
