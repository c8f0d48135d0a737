#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QSize>

#include <array>
#include <initializer_list>

class QPainter;
class QPointF;
class QRectF;

namespace tovanel {

// The program's sign: nine round dots in a three by three square, each in its own hue and with its
// own brightness (its level: 1 is full, lower darkens the dot toward black). Dot i stands in column
// i % 3 and row i / 3, counted from the top left.
namespace Mark {

// The hue of each dot, in dot order, in steps of 40 degrees: the top-left dot is 320 degrees, the
// centre one 240.
inline constexpr std::array<int, 9> order { 8, 1, 5, 2, 6, 3, 4, 0, 7 };

// The nine levels all 1.0.
QList<double> full();

// The colour of a dot's disc: its pure hue darkened toward black by 1 - level.
QColor colour(int dot, double level);

// Draws the mark into the top left of rect, scaled by rect's width alone (the height is not
// consulted). Missing levels draw at full brightness; levels beyond the ninth are not used.
void draw(QPainter& painter, const QRectF& rect, const QList<double>& levels);

// The picture draw() puts down for rect on a device of the given pixel ratio, and in `at` where its
// top left goes (in the device's independent pixels). Two sets of levels that give equal pictures
// look the same there.
QImage picture(
    const QRectF& rect, qreal devicePixelRatio, const QList<double>& levels, QPointF* at = nullptr);

// Fills `into` (32 bits a pixel, in device pixels) with a plain opaque colour and lays the picture
// over it at the top left: pixel for pixel what a painter leaves there, done without one.
void lay(QImage& into, const QImage& picture, const QColor& background);

// The mark drawn with the given levels into the largest square centred in a transparent picture of
// the given size (in device-independent pixels).
QImage image(const QSize& size, const QList<double>& levels, qreal devicePixelRatio = 1.0);

// An icon of the mark with the given levels, drawn at each of the given sides in pixels, so every
// size gets its own ring rather than a scaled one. The window icon carries the sizes window managers
// and task bars ask for most; the tray's, sent to the panel on every change, only the small ones.
// Icons are kept in a small cache by their levels and sides, so a mark that breathes for days reuses
// the few pictures of its cycle instead of making new ones at every frame. Main thread only.
QIcon icon(const QList<double>& levels, std::initializer_list<int> sides = { 16, 32, 128 });

// The mark at full brightness as an SVG document, 256 units across: the desktop's scalable icon.
QByteArray svg();

// The levels as an icon shows them: in steps of 1/16, as fine as the eye tells apart at icon sizes.
// Icons follow the animation only when these change.
QList<double> iconLevels(const QList<double>& levels);

} // namespace Mark

} // namespace tovanel
