#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace tovanel {

// A small grey copy of a snapshot, compared pixel by pixel to tell whether the picture changed.
// Comparing these instead of the snapshots keeps a look cheap whatever the size of the area.
struct Signature {
    int width = 0;
    int height = 0;
    // width × height grey levels, row after row, one byte a pixel.
    QByteArray grey;

    // The grey copy of a picture, halved until it holds at most 400,000 pixels; none when a side
    // halves to nothing or the picture is empty.
    static std::optional<Signature> of(const QImage& image);

    // Same size and at most 9 pixels that differ by more than 64 grey levels.
    bool looksLike(const Signature& other) const;

    // The fraction of this signature's pixels that differ from `since`; 1 when there is nothing to
    // compare with (none, another size, no pixels).
    double share(const std::optional<Signature>& since) const;

    bool operator==(const Signature&) const = default;
};

} // namespace tovanel
