#include "capture/signature.h"

#include <QRgb>

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovanel {

namespace {

constexpr qint64 mostPixels = 400'000;
// Grey levels further apart than this are a different pixel: small shifts of colour, antialiasing
// and a blinking caret's neighbours stay below it.
constexpr int greyTolerance = 64;
// This many differing pixels make a different picture; fewer are a caret or a spinner.
constexpr int differingLimit = 10;

// The source pixel for each target pixel along one side, taken at the target pixel's centre: the
// nearest-neighbour draw of a low-quality scaling, without any arithmetic left for the pixel loop.
std::vector<int> nearest(int target, int source)
{
    std::vector<int> at(static_cast<size_t>(target));
    for (int i = 0; i < target; ++i)
        at[static_cast<size_t>(i)] = static_cast<int>(((2 * qint64(i) + 1) * source) / (2 * qint64(target)));
    return at;
}

inline uint8_t greyOf(QRgb pixel)
{
    return static_cast<uint8_t>((qRed(pixel) * 11 + qGreen(pixel) * 16 + qBlue(pixel) * 5) >> 5);
}

// The number of differing pixels among `count`. Written without an early exit, so that the caller
// stops between blocks. Looks compare signatures several times each (the previous picture, the
// recent ones, the sent ones), so the pass works on sixteen grey levels at once where it can.
inline int differing(const uint8_t* a, const uint8_t* b, qsizetype count)
{
    qsizetype i = 0;
    int found = 0;
#if defined(__SSE2__)
    const __m128i tolerance = _mm_set1_epi8(char(greyTolerance));
    const __m128i zero = _mm_setzero_si128();
    // Each byte lane counts its pixels within the tolerance: at most 255 steps before the lanes
    // are summed, so that none wraps.
    constexpr qsizetype stepsPerSum = 255;
    while (count - i >= 16) {
        __m128i within = zero;
        const qsizetype steps = std::min<qsizetype>(stepsPerSum, (count - i) / 16);
        for (qsizetype s = 0; s < steps; ++s, i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            const __m128i distance = _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
            // The distance less the tolerance, saturated, is zero exactly where the pixel is within.
            within = _mm_sub_epi8(within, _mm_cmpeq_epi8(_mm_subs_epu8(distance, tolerance), zero));
        }
        const __m128i sums = _mm_sad_epu8(within, zero);
        found += int(steps * 16) - (_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; i < count; ++i) {
        const int d = int(a[i]) - int(b[i]);
        found += (d > greyTolerance) | (d < -greyTolerance);
    }
    return found;
}

} // namespace

std::optional<Signature> Signature::of(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    int width = image.width();
    int height = image.height();
    while (qint64(width) * qint64(height) > mostPixels) {
        width /= 2;
        height /= 2;
    }
    if (width <= 0 || height <= 0)
        return std::nullopt;

    QImage source = image;
    switch (source.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_Grayscale8:
        break;
    default:
        // Anything else is drawn as over black, as a grey bitmap without alpha would take it.
        source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (source.isNull())
            return std::nullopt;
    }

    Signature signature;
    signature.width = width;
    signature.height = height;
    signature.grey.resize(qsizetype(width) * height);
    auto* out = reinterpret_cast<uint8_t*>(signature.grey.data());
    const std::vector<int> columns = nearest(width, source.width());
    const std::vector<int> rows = nearest(height, source.height());
    const bool grey = source.format() == QImage::Format_Grayscale8;

    for (int y = 0; y < height; ++y) {
        const uchar* line = source.constScanLine(rows[static_cast<size_t>(y)]);
        uint8_t* row = out + qsizetype(y) * width;
        if (grey) {
            for (int x = 0; x < width; ++x)
                row[x] = line[columns[static_cast<size_t>(x)]];
        } else if (width == source.width()) {
            // Every column is taken (a window up to the size of a small screen): a straight pass
            // the compiler vectorises, with the same pixels the lookup would pick.
            const auto* pixels = reinterpret_cast<const QRgb*>(line);
            for (int x = 0; x < width; ++x)
                row[x] = greyOf(pixels[x]);
        } else {
            const auto* pixels = reinterpret_cast<const QRgb*>(line);
            for (int x = 0; x < width; ++x)
                row[x] = greyOf(pixels[columns[static_cast<size_t>(x)]]);
        }
    }
    return signature;
}

bool Signature::looksLike(const Signature& other) const
{
    if (width != other.width || height != other.height)
        return false;
    const qsizetype count = std::min(grey.size(), other.grey.size());
    const auto* a = reinterpret_cast<const uint8_t*>(grey.constData());
    const auto* b = reinterpret_cast<const uint8_t*>(other.grey.constData());
    if (a == b)
        return true;
    // In blocks, so that pictures that differ stop soon after the tenth difference.
    constexpr qsizetype block = 4096;
    int found = 0;
    for (qsizetype at = 0; at < count; at += block) {
        found += differing(a + at, b + at, std::min(block, count - at));
        if (found >= differingLimit)
            return false;
    }
    return true;
}

double Signature::share(const std::optional<Signature>& since) const
{
    if (!since || since->width != width || since->height != height || grey.isEmpty())
        return 1.0;
    const qsizetype count = std::min(grey.size(), since->grey.size());
    const int found = differing(reinterpret_cast<const uint8_t*>(grey.constData()),
        reinterpret_cast<const uint8_t*>(since->grey.constData()), count);
    return double(found) / double(grey.size());
}

} // namespace tovanel
