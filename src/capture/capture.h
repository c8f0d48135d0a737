#pragma once

#include "base/result.h"
#include "capture/capture_failure.h"
#include "model/area.h"
#include "platform/capturer.h"
#include "platform/windows.h"

#include <QImage>
#include <QRect>
#include <QRectF>

#include <optional>

namespace tovanel {

// Takes the snapshot of an area: finds its window or screen, takes exactly that rectangle and
// refuses a picture of one colour. Holds nothing between calls; every snapshot starts from the
// window system's present state.
class Capture {
public:
    struct Snapshot {
        QImage image;
        // Window area: the window it was taken of. Screen area: the front-most window of another
        // program under the area's centre, if any.
        std::optional<WindowInfo> window;

        bool operator==(const Snapshot&) const = default;
    };

    Capture(const Windows& windows, Capturer& capturer);

    // Runs to its end once started; the X server answers within one request, so there is nothing
    // to wait for that a caller could want to cancel.
    Result<Snapshot, CaptureFailure> snapshot(const Area& area) const;

    // Whether red, green and blue each span at most 3 levels over a 16 by 16 reduction of the
    // picture (each cell the average of its part). Alpha is not compared; an empty picture is
    // not of one colour.
    static bool isOneColour(const QImage& image);

    // The pixels to take for a rectangle of points, inside `bounds`: each side rounded to the
    // nearest whole pixel (halves away from zero) and at least 1 pixel.
    static QRect pixels(const QRectF& points, const QRect& bounds);

private:
    Result<Snapshot, CaptureFailure> ofWindow(const Area& area) const;
    Result<Snapshot, CaptureFailure> ofScreen(const Area& area) const;
    // A failure of the window system, unless the permission went away meanwhile.
    CaptureFailure afterShot(const CaptureFailure& failure) const;

    const Windows& windows_;
    Capturer& capturer_;
};

} // namespace tovanel
