#pragma once

#include "base/result.h"
#include "capture/capture_failure.h"
#include "capture/signature.h"
#include "model/area.h"
#include "platform/capturer.h"
#include "platform/windows.h"

#include <QImage>
#include <QRect>
#include <QRectF>

#include <memory>
#include <optional>

namespace tovanel {

// Takes the snapshot of an area: finds its window or screen, takes exactly that rectangle and
// refuses a picture of one colour. Holds nothing between calls; every snapshot starts from the
// window system's present state.
class Capture {
public:
    struct Snapshot {
        // None when given again after the caller let it go (release()).
        QImage image;
        // Window area: the window it was taken of. Screen area: the front-most window of another
        // program under the area's centre, if any.
        std::optional<WindowInfo> window;
        // The picture's signature, when the snapshot was taken through look(), which makes it once
        // per picture rather than once per look.
        std::optional<Signature> signature;

        bool operator==(const Snapshot&) const = default;
    };

    // The last picture of one area (or only its signature, once let go), kept by a caller that looks
    // at that area again and again (one for each watch), and what was drawn since; and, from its
    // first look to its end, the hold that keeps the area's window (or the screen) ready for
    // pictures. Only Capture reads or changes it.
    struct Memory {
        // What the picture is of: a change of any of these means another picture.
        Area::Basis basis = Area::Basis::window;
        quint32 windowId = 0;
        QRectF frame;
        QRect pixels;
        std::optional<Snapshot> snapshot;
        std::unique_ptr<Damage> damage;
        // Kept through failed looks, so that a window hidden for a while is not made ready afresh;
        // another window, or the screen, takes the place of the one held.
        std::unique_ptr<CaptureHold> hold;
        std::optional<quint32> held;
    };

    Capture(const Windows& windows, Capturer& capturer);

    // Runs to its end once started; the X server answers within one request, so there is nothing
    // to wait for that a caller could want to cancel.
    // `other` says whether a window area may be taken from another window of its program that is
    // that program's one window on screen; refused, the area's window counts as closed.
    Result<Snapshot, CaptureFailure> snapshot(const Area& area, OtherWindow other = OtherWindow::taken) const;

    // A snapshot as above, with its signature, for a caller that looks at the same area again and
    // again. When the window system reports nothing drawn inside the area since the picture in
    // `memory`, that same picture and signature are given again without taking the picture (a
    // window area's window is still looked up, so a closed or hidden window fails as it would, and
    // the snapshot carries the window as it is now). Anything in doubt takes a real picture: the
    // first look, another window or another size or place of it or of the area, and reports that
    // were lost or cannot be had. However old, a picture is not taken again for its age alone: the
    // screen itself shows a window's drawing only as the same reports tell of it, so a change they
    // miss is one nobody sees. The area's window, or the screen, is held from the first look on.
    Result<Snapshot, CaptureFailure> look(
        const Area& area, Memory& memory, OtherWindow other = OtherWindow::taken) const;

    // Lets the picture in `memory` go and keeps its signature and what was drawn since, for a caller
    // that needs the picture no more once it has been sent: looks with nothing drawn since give the
    // signature without the picture, and retake() takes it when it is wanted again after all. A
    // picture the size of a chat window is a megabyte, kept for each watch through every quiet hour.
    static void release(Memory& memory);
    // A look that takes the picture in any case, for one that came back without it.
    Result<Snapshot, CaptureFailure> retake(
        const Area& area, Memory& memory, OtherWindow other = OtherWindow::taken) const;

    // Whether red, green and blue each span at most 3 levels over a 16 by 16 reduction of the
    // picture (each cell the average of its part). Alpha is not compared; an empty picture is
    // not of one colour.
    static bool isOneColour(const QImage& image);

    // The pixels to take for a rectangle of points, inside `bounds`: each side rounded to the
    // nearest whole pixel (halves away from zero) and at least 1 pixel.
    static QRect pixels(const QRectF& points, const QRect& bounds);

private:
    // Where a picture of an area is to be taken: the window (none for the screen) and the pixels.
    struct Target {
        std::optional<WindowInfo> window;
        QRect pixels;
    };

    Result<Target, CaptureFailure> target(const Area& area, OtherWindow other) const;
    Result<Target, CaptureFailure> ofWindow(const Area& area, OtherWindow other) const;
    Result<Target, CaptureFailure> ofScreen(const Area& area) const;
    Result<Snapshot, CaptureFailure> shoot(const Area& area, const Target& target) const;
    std::unique_ptr<Damage> follow(const Target& target) const;
    void hold(Memory& memory, const Target& target) const;
    // Forgets the picture and what was drawn since, but keeps the hold.
    static void forget(Memory& memory);
    // A failure of the window system, unless the permission went away meanwhile.
    CaptureFailure afterShot(const CaptureFailure& failure) const;

    const Windows& windows_;
    Capturer& capturer_;
};

} // namespace tovanel
