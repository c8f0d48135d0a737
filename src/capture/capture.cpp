#include "capture/capture.h"

#include "text/l10n.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace tovanel {

namespace {

// Less than one point of overlap in either direction leaves nothing worth a picture.
bool tooSmall(const QRectF& rect)
{
    return rect.isEmpty() || rect.width() < 1 || rect.height() < 1;
}

} // namespace

Capture::Capture(const Windows& windows, Capturer& capturer)
    : windows_(windows)
    , capturer_(capturer)
{
}

Result<Capture::Snapshot, CaptureFailure> Capture::snapshot(const Area& area, OtherWindow other) const
{
    // The permission comes before every other test: without it nothing else can be known.
    if (capturer_.withheld())
        return CaptureFailure::permission();
    Result<Target, CaptureFailure> where = target(area, other);
    if (!where)
        return where.failure();
    return shoot(area, where.value());
}

Result<Capture::Snapshot, CaptureFailure> Capture::look(
    const Area& area, Memory& memory, OtherWindow other) const
{
    if (capturer_.withheld()) {
        forget(memory);
        return CaptureFailure::permission();
    }
    Result<Target, CaptureFailure> where = target(area, other);
    if (!where) {
        forget(memory);
        return where.failure();
    }
    const Target& at = where.value();
    // Held before the record of drawing is opened, so that the window's drawing into a pixmap made
    // for the hold is reported to that record too.
    hold(memory, at);
    const quint32 windowId = at.window ? at.window->id : 0;
    const QRectF frame = at.window ? at.window->frame : QRectF();

    const bool samePlace = memory.snapshot && memory.basis == area.basis && memory.windowId == windowId
        && memory.frame == frame && memory.pixels == at.pixels;
    if (!samePlace || !memory.damage) {
        // Opened before the picture, so that whatever is drawn while it is taken shows next time.
        memory.damage = follow(at);
    } else {
        // The record starts afresh from here, before any picture taken now.
        const std::optional<QRegion> drawn = memory.damage->drawn();
        if (drawn && !drawn->intersects(at.pixels)) {
            Snapshot again = *memory.snapshot;
            // The window's title may have changed without a pixel of the area.
            if (at.window)
                again.window = at.window;
            return again;
        }
        if (!drawn)
            memory.damage = follow(at);
    }

    Result<Snapshot, CaptureFailure> shot = shoot(area, at);
    if (!shot) {
        forget(memory);
        return shot;
    }
    Snapshot taken = std::move(shot).value();
    taken.signature = Signature::of(taken.image);
    // Without a record of what is drawn the picture could never be given again: keep nothing.
    if (!memory.damage) {
        forget(memory);
        return taken;
    }
    memory.basis = area.basis;
    memory.windowId = windowId;
    memory.frame = frame;
    memory.pixels = at.pixels;
    memory.snapshot = taken;
    return taken;
}

void Capture::release(Memory& memory)
{
    if (memory.snapshot)
        memory.snapshot->image = QImage();
}

Result<Capture::Snapshot, CaptureFailure> Capture::retake(
    const Area& area, Memory& memory, OtherWindow other) const
{
    memory.snapshot.reset();
    return look(area, memory, other);
}

void Capture::hold(Memory& memory, const Target& target) const
{
    const quint32 wanted = target.window ? target.window->id : 0;
    if (memory.hold && memory.held == wanted)
        return;
    // The new hold comes before the old one goes, so that a window held by both stays as it is.
    std::unique_ptr<CaptureHold> next
        = target.window ? capturer_.holdWindow(target.window->id) : capturer_.holdScreen();
    memory.hold = std::move(next);
    memory.held = memory.hold ? std::optional<quint32>(wanted) : std::nullopt;
}

void Capture::forget(Memory& memory)
{
    std::unique_ptr<CaptureHold> hold = std::move(memory.hold);
    const std::optional<quint32> held = memory.held;
    memory = Memory {};
    memory.hold = std::move(hold);
    memory.held = held;
}

std::unique_ptr<Damage> Capture::follow(const Target& target) const
{
    return target.window ? capturer_.followWindow(target.window->id) : capturer_.followScreen(target.pixels);
}

Result<Capture::Target, CaptureFailure> Capture::target(const Area& area, OtherWindow other) const
{
    return area.basis == Area::Basis::window ? ofWindow(area, other) : ofScreen(area);
}

Result<Capture::Target, CaptureFailure> Capture::ofWindow(const Area& area, OtherWindow other) const
{
    if (!area.window)
        return CaptureFailure::windowClosed();
    std::optional<WindowMatch> found = windows_.match(*area.window);
    if (!found)
        return CaptureFailure::windowClosed();
    if (!found->own() && other == OtherWindow::refused)
        return CaptureFailure::windowClosed(found->window.listLabel());
    std::optional<WindowInfo> window = std::move(found->window);
    if (!window->isOnScreen)
        return CaptureFailure::windowHidden();

    // Keep the area's distance to its anchor corner at the window's present size.
    const QSizeF size = window->frame.size();
    const QRectF inside = area.anchoredRect(size).intersected(QRectF(QPointF(0, 0), size));
    if (tooSmall(inside))
        return CaptureFailure::windowHidden();

    const QRect bounds(0, 0, int(std::floor(size.width())), int(std::floor(size.height())));
    const QRect wanted = pixels(inside, bounds);
    if (wanted.isEmpty())
        return CaptureFailure::windowHidden();
    return Target { std::move(window), wanted };
}

Result<Capture::Target, CaptureFailure> Capture::ofScreen(const Area& area) const
{
    const QList<Display> displays = capturer_.displays();
    if (displays.isEmpty())
        return CaptureFailure::failed(L10n::text(QStringLiteral("no display")));

    const QPointF centre = area.bounds().center();
    Display display = displays.first();
    for (const Display& candidate : displays) {
        if (holds(QRectF(candidate.frame), centre)) {
            display = candidate;
            break;
        }
    }

    const QRectF inside = area.bounds().intersected(QRectF(display.frame));
    if (tooSmall(inside))
        return CaptureFailure::failed(L10n::text(QStringLiteral("the area is off the screen")));
    const QRect wanted = pixels(inside, display.frame);
    if (wanted.isEmpty())
        return CaptureFailure::failed(L10n::text(QStringLiteral("the area is off the screen")));
    return Target { std::nullopt, wanted };
}

Result<Capture::Snapshot, CaptureFailure> Capture::shoot(const Area& area, const Target& target) const
{
    if (target.window) {
        Result<QImage, CaptureFailure> shot = capturer_.shootWindow(target.window->id, target.pixels);
        if (!shot)
            return afterShot(shot.failure());
        if (isOneColour(shot.value()))
            return CaptureFailure::refuses();
        return Snapshot { std::move(shot).value(), target.window, std::nullopt };
    }

    Result<QImage, CaptureFailure> shot = capturer_.shootScreen(target.pixels);
    if (!shot)
        return afterShot(shot.failure());
    std::optional<WindowInfo> under = windows_.top(area.bounds().center());
    if (isOneColour(shot.value()))
        return CaptureFailure::refuses();
    return Snapshot { std::move(shot).value(), std::move(under), std::nullopt };
}

CaptureFailure Capture::afterShot(const CaptureFailure& failure) const
{
    if (failure.kind == CaptureFailure::Kind::failed && capturer_.withheld())
        return CaptureFailure::permission();
    return failure;
}

QRect Capture::pixels(const QRectF& points, const QRect& bounds)
{
    const long left = std::lround(points.x());
    const long top = std::lround(points.y());
    const long width = std::max(1L, std::lround(points.width()));
    const long height = std::max(1L, std::lround(points.height()));
    return QRect(int(left), int(top), int(width), int(height)).intersected(bounds);
}

bool Capture::isOneColour(const QImage& image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return false;
    QImage source = image;
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32_Premultiplied)
        source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    constexpr int cells = 16;
    const int width = source.width();
    const int height = source.height();
    // Cell i covers [i·W/16, (i+1)·W/16); a picture narrower than 16 repeats its pixels instead.
    auto span = [](int cell, int length) {
        const int from = int(qint64(cell) * length / cells);
        const int to = std::max(from + 1, int(qint64(cell + 1) * length / cells));
        return std::pair { from, to };
    };

    std::array<int, 3> low { 255, 255, 255 };
    std::array<int, 3> high { 0, 0, 0 };
    // Cells far apart first: most pictures show two that differ within the first few, and then
    // the rest of the picture need not be read at all.
    for (int step = 0; step < cells * cells; ++step) {
        const int cell = (step * 167) % (cells * cells);
        const auto [x0, x1] = span(cell % cells, width);
        const auto [y0, y1] = span(cell / cells, height);
        // Red and blue side by side in one 64-bit sum, green in another.
        quint64 redBlue = 0;
        quint64 green = 0;
        for (int y = y0; y < y1; ++y) {
            const auto* row = reinterpret_cast<const quint32*>(source.constScanLine(y));
            for (int x = x0; x < x1; ++x) {
                const quint32 pixel = row[x];
                redBlue += (quint64(pixel & 0xff0000u) << 16) | (pixel & 0xffu);
                green += (pixel >> 8) & 0xffu;
            }
        }
        const quint64 count = quint64(x1 - x0) * quint64(y1 - y0);
        const std::array<int, 3> average { int(((redBlue >> 32) + count / 2) / count),
            int((green + count / 2) / count), int(((redBlue & 0xffffffffu) + count / 2) / count) };
        for (size_t c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], average[c]);
            high[c] = std::max(high[c], average[c]);
            if (high[c] - low[c] > 3)
                return false;
        }
    }
    return true;
}

} // namespace tovanel
