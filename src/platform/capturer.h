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

// Keeps a window's pixels (or those of the screen under this program's windows) ready for pictures
// while it is held; dropping it lets them go. Several may be held for one window.
class CaptureHold {
public:
    virtual ~CaptureHold() = default;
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
    // is no longer on screen `windowHidden`, anything else `failed`. A held window that has not yet
    // drawn itself there since it was first held gives `notDrawn` at once; a window nobody holds is
    // made ready for this one picture, which may wait a moment for the window to draw itself.
    virtual Result<QImage, CaptureFailure> shootWindow(quint32 id, const QRect& rect) = 0;

    // `rect` (global, inside one display) of the screen as it would look without any window of
    // this program. What lies under this program's windows is kept only while a screen is held: the
    // first pictures after that give `notDrawn` until the windows there have drawn themselves; with
    // nothing held, the picture may wait a moment for them as it would for one window.
    virtual Result<QImage, CaptureFailure> shootScreen(const QRect& rect) = 0;

    // Keeps window `id` ready for pictures from now until the hold is dropped, for a caller that
    // looks at it again and again (a watch). Nothing when the window system needs nothing kept.
    virtual std::unique_ptr<CaptureHold> holdWindow(quint32 id)
    {
        Q_UNUSED(id);
        return nullptr;
    }
    // The same for the screen, for a caller that looks at an area of it again and again.
    virtual std::unique_ptr<CaptureHold> holdScreen() { return nullptr; }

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
