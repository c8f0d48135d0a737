#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

class QImage;

namespace tovanel {

// Finding an object again in a fresh picture: the small grey patch around it in the picture it was
// found in is searched for nearby in the new one, by normalised cross-correlation. No state; every
// function may run on any thread.
namespace Follow {

// A picture scaled down and turned grey.
struct Grey {
    int width = 0;
    int height = 0;
    // width × height grey levels from 0 to 255, row by row from the top, left to right.
    std::vector<float> grey;

    // The image at the smaller of its own width and `wantedWidth`, its height in proportion
    // (rounded, at least 1), smoothly scaled; none for an image that cannot be drawn.
    static std::optional<Grey> make(const QImage& image, int wantedWidth);

    bool operator==(const Grey&) const = default;
};

// What a search says.
struct Sighting {
    enum class Kind {
        // The object is at `aim` now (in thousandths of the new picture), with `alike` the
        // correlation found there; it may not have moved at all.
        moved,
        // Nothing near the old place is alike enough.
        gone,
        // The pictures cannot say: they differ in size, are too small, or the patch is too plain.
        cannotTell,
    };

    Kind kind = Kind::cannotTell;
    QPointF aim;
    double alike = 0;

    static Sighting moved(QPointF aim, double alike) { return { Kind::moved, aim, alike }; }
    static Sighting gone() { return { Kind::gone, {}, 0 }; }
    static Sighting cannotTell() { return { Kind::cannotTell, {}, 0 }; }

    bool operator==(const Sighting&) const = default;
};

// A correlation at least this high finds the object.
inline constexpr float alikeEnough = 0.7f;

// Where the patch of `seen` around `aim` is in `now`, searched within 15 % of the picture's width
// and height of the old place; `box` (like `aim` in thousandths of `seen`) gives the patch's size,
// 8 to 64 pixels a side. Of equally alike places the first row by row wins.
Sighting find(const Grey& seen, const Grey& now, const QRectF& box, const QPointF& aim);

// ---- The search spelled out, one place at a time -------------------------------------------------
// find() gets its candidates from a fast matcher and decides with these, so that its answer is
// exactly theirs; they are also the plain measure a faster search is checked against.

// The patch cut out of `seen`, and where the search may look.
struct Patch {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // The patch's grey levels less their mean, row by row.
    std::vector<float> centred;
    // The sum of the squares of `centred`.
    double squares = 0;
    // How far the search goes either way, in pixels.
    int reachX = 0;
    int reachY = 0;
};

// The patch around the aim; none when the pictures cannot tell (seen smaller than the patch, or
// the patch too plain to match).
std::optional<Patch> cut(const Grey& seen, const QRectF& box, const QPointF& aim);

// The correlation of the patch with the window of `now` whose top-left corner is (x, y); none
// when that window is of one grey level. The window must lie inside `now`.
std::optional<float> score(const Patch& patch, const Grey& now, int x, int y);

// find() computed the plain way: score() at every place, row by row.
Sighting findPlainly(const Grey& seen, const Grey& now, const QRectF& box, const QPointF& aim);

} // namespace Follow

} // namespace tovanel
