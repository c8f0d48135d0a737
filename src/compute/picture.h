#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace tovanel {

// The picture helpers shared by model access and its callers. No state.
namespace Picture {

// The picture as a PNG file, or none when it cannot be encoded (a null image). Pixels are kept
// exactly; nothing is scaled and no metadata is written. Any thread.
std::optional<QByteArray> png(const QImage& image);

// The width and height in a PNG's header, read without decoding; none for data under 24 bytes.
// The signature is not checked: only pictures this program made are given to it.
std::optional<QSize> size(const QByteArray& png);

// The size at which a picture of width x height is sent to a model: small pictures are enlarged
// by a whole factor of at most 4 towards a longest side of 1000, large ones shrunk to a longest
// side of 1920.
QSize sentSize(int width, int height);

// A 320 x 120 white picture of the text in bold black, centred: the picture-reading test. None
// when the bitmap cannot be made. Needs the GUI application, for its fonts.
std::optional<QImage> digits(const QString& text);

} // namespace Picture

} // namespace tovanel
