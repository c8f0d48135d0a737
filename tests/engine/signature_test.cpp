/*
 * Pins down how two grey pictures are compared and how a picture is reduced to one. The comparison
 * tests build Signature values by hand with flat(), alter chosen pixels, then ask looksLike() for
 * a verdict and share() for a fraction. The later tests hand QImages to Signature::of() and
 * inspect the size and grey bytes that come back. The limits held in place are a difference of
 * more than 64 levels for a pixel to count, and ten such pixels for two pictures to stop looking
 * alike.
 */
#include "capture/signature.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

namespace tovanel {
namespace {

// Grey goes in as char, so a level above 127 is negative where char is signed; whoever reads it
// back as a number has to cast to uchar first.
Signature flat(int width, int height, uchar grey)
{
    return Signature { width, height, QByteArray(qsizetype(width) * height, char(grey)) };
}

// ---- Alikeness ---------------------------------------------------------------------------------

struct AlikeCase {
    // At most 1200, the pixel count of the picture: 97 shares no factor with 1200, so up to there
    // the walk hits a new pixel each time.
    int differing;
    int delta;
    bool alike;
};

class SignatureAlike : public ::testing::TestWithParam<AlikeCase> { };

TEST_P(SignatureAlike, CountsPixelsBeyondTheTolerance)
{
    // Grey 100 leaves room both ways: the largest delta, 100, gives 0 and 200, so no byte wraps.
    const Signature base = flat(40, 30, 100);
    Signature changed = base;
    // Spread over the picture and changed both up and down, so neither the order of the walk
    // nor the sign of the difference decides.
    for (int i = 0; i < GetParam().differing; ++i)
        changed.grey[i * 97 % (40 * 30)] = char(i % 2 == 0 ? 100 + GetParam().delta : 100 - GetParam().delta);
    EXPECT_EQ(base.looksLike(changed), GetParam().alike);
    EXPECT_EQ(changed.looksLike(base), GetParam().alike);
}

// Both limits are taken from either side: nine pixels off by 65 pass and ten do not, while 1200
// pixels off by 64 still pass, so small differences never add up.
INSTANTIATE_TEST_SUITE_P(Thresholds, SignatureAlike,
    ::testing::Values(AlikeCase { 0, 0, true }, AlikeCase { 9, 65, true }, AlikeCase { 10, 65, false },
        AlikeCase { 10, 64, true }, AlikeCase { 1200, 64, true }, AlikeCase { 1200, 65, false },
        AlikeCase { 9, 100, true }, AlikeCase { 10, 100, false }));

TEST(SignatureAlike, DifferencesLateInALargePictureStillCount)
{
    // Past the first block the comparison walks: nine in one block and one in the last.
    const Signature base = flat(640, 480, 0);
    Signature changed = base;
    // Nine differing pixels alone stay under the limit of ten.
    for (int i = 0; i < 9; ++i)
        changed.grey[i] = char(200);
    changed.grey[640 * 480 - 1] = char(200);
    EXPECT_FALSE(base.looksLike(changed));
    // Undoing one early pixel leaves eight at the start and one at the end, nine in all, so the
    // verdict flips on the total.
    changed.grey[0] = char(0);
    EXPECT_TRUE(base.looksLike(changed));
}

TEST(SignatureAlike, OtherSizesNeverLookAlike)
{
    // Both hold 200 equal bytes, so comparing the data alone would call them the same; the shapes
    // have to be compared too.
    EXPECT_FALSE(flat(10, 20, 0).looksLike(flat(20, 10, 0)));
    EXPECT_EQ(flat(10, 20, 0).share(flat(20, 10, 0)), 1.0);
}

TEST(SignatureShare, CountsEveryDifferingPixel)
{
    const Signature base = flat(10, 10, 0);
    Signature changed = base;
    // The indices run from 0 to 72 without repeats, so 25 of 100 pixels differ, and 0.25 is exact
    // in a double.
    for (int i = 0; i < 25; ++i)
        changed.grey[i * 3] = char(65);
    EXPECT_EQ(base.share(base), 0.0);
    EXPECT_EQ(changed.share(base), 0.25);
    // Having nothing to compare with counts as wholly different.
    EXPECT_EQ(base.share(std::nullopt), 1.0);
}

// Long runs of differing pixels, and lengths that are no multiple of the sixteen levels the
// comparison takes at once: every pixel counted once, none lost to a counter that wraps.
struct ShareCase {
    int width;
    int height;
    int every; // every this many pixels differs
};

class SignatureShareOver : public ::testing::TestWithParam<ShareCase> { };

TEST_P(SignatureShareOver, CountsExactly)
{
    const auto [width, height, every] = GetParam();
    const Signature base = flat(width, height, 100);
    Signature changed = base;
    int differing = 0;
    for (int i = 0; i < width * height; ++i) {
        // Alternately above and below by one more than the tolerance, and just within it between.
        if (i % every == 0) {
            changed.grey[i] = char(i % 2 == 0 ? 165 : 35);
            ++differing;
        } else {
            // Exactly 64 away from 100, the largest difference that must not be counted.
            changed.grey[i] = char(i % 2 == 0 ? 164 : 36);
        }
    }
    EXPECT_DOUBLE_EQ(changed.share(base), double(differing) / double(width * height));
    EXPECT_EQ(changed.looksLike(base), differing < 10);
}

// 4095 is 255 times 16 plus 15, and 4081 is 255 times 16 plus 1: a full byte's worth of blocks
// with a remainder. The length 100 with every 11th pixel gives indices 0 to 99, ten differing
// pixels, right at the limit of looksLike().
INSTANTIATE_TEST_SUITE_P(Lengths, SignatureShareOver,
    ::testing::Values(ShareCase { 15, 1, 1 }, ShareCase { 17, 3, 1 }, ShareCase { 4095, 1, 1 },
        ShareCase { 4081, 3, 1 }, ShareCase { 640, 480, 1 }, ShareCase { 641, 479, 3 },
        ShareCase { 100, 1, 11 }, ShareCase { 641, 479, 1000 }));

// ---- Making one --------------------------------------------------------------------------------

struct SizeCase {
    int width;
    int height;
    // Zero means that no signature is expected.
    int signatureWidth;
    int signatureHeight;
};

class SignatureSize : public ::testing::TestWithParam<SizeCase> { };

TEST_P(SignatureSize, HalvesUntilAtMostFourHundredThousandPixels)
{
    QImage image(GetParam().width, GetParam().height, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const std::optional<Signature> signature = Signature::of(image);
    if (GetParam().signatureWidth == 0) {
        EXPECT_FALSE(signature.has_value());
        return;
    }
    ASSERT_TRUE(signature.has_value());
    EXPECT_EQ(signature->width, GetParam().signatureWidth);
    EXPECT_EQ(signature->height, GetParam().signatureHeight);
    EXPECT_EQ(signature->grey.size(), qsizetype(GetParam().signatureWidth) * GetParam().signatureHeight);
}

// 1920 x 1080 is halved twice, since 960 x 540 is still 518,400 pixels. 800 x 500 is exactly
// 400,000 and stays; 801 x 500 is halved, rounding down to 400. Halving a width of 1 would leave
// nothing, so that case has no signature.
INSTANTIATE_TEST_SUITE_P(Sizes, SignatureSize,
    ::testing::Values(SizeCase { 1920, 1080, 480, 270 }, SizeCase { 600, 600, 600, 600 },
        SizeCase { 800, 500, 800, 500 }, SizeCase { 801, 500, 400, 250 }, SizeCase { 1, 1, 1, 1 },
        SizeCase { 1, 500000, 0, 0 }, SizeCase { 0, 0, 0, 0 }));

TEST(SignatureOf, KeepsThePictureItsGreyAndItsPlace)
{
    // Left half black, right half white, one dark-grey quarter at the bottom right.
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < 1080; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < 960; ++x)
            line[x] = qRgb(0, 0, 0);
        if (y >= 540) {
            for (int x = 960; x < 1920; ++x)
                line[x] = qRgb(64, 64, 64);
        }
    }
    const std::optional<Signature> signature = Signature::of(image);
    ASSERT_TRUE(signature.has_value());
    // Rows follow each other without padding, and the cast keeps white at 255 where a signed char
    // would give -1.
    const auto grey = [&](int x, int y) { return uchar(signature->grey[y * signature->width + x]); };
    // The picture shrinks by four, so the edges at x 960 and y 540 land at 240 and 135. The points
    // sit right beside those edges, where a shifted or blurred result would show.
    EXPECT_EQ(grey(0, 0), 0);
    EXPECT_EQ(grey(239, 269), 0);
    EXPECT_EQ(grey(240, 0), 255);
    EXPECT_EQ(grey(479, 134), 255);
    EXPECT_EQ(grey(240, 135), 64);
    EXPECT_EQ(grey(479, 269), 64);
}

TEST(SignatureOf, EveryPixelFormatGivesTheSameGrey)
{
    // The largest channel values are 252, 235 and 220, so no colour wraps, and the opaque pixels
    // keep their colours when premultiplied.
    QImage rgb(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x)
            rgb.setPixel(x, y, qRgb(x * 4, y * 5, (x + y) * 2));
    }
    const std::optional<Signature> expected = Signature::of(rgb);
    ASSERT_TRUE(expected.has_value());
    for (const QImage::Format format : { QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
             QImage::Format_RGB888, QImage::Format_RGBA8888 }) {
        const std::optional<Signature> other = Signature::of(rgb.convertToFormat(format));
        ASSERT_TRUE(other.has_value()) << format;
        EXPECT_EQ(*other, *expected) << format;
    }
    // A grey picture is taken as it stands.
    QImage grey(64, 48, QImage::Format_Grayscale8);
    // Copied row by row because QImage may pad its scan lines, while a signature has no padding.
    for (int y = 0; y < grey.height(); ++y)
        std::copy_n(expected->grey.constData() + y * 64, 64, reinterpret_cast<char*>(grey.scanLine(y)));
    EXPECT_EQ(Signature::of(grey), expected);
}

} // namespace
} // namespace tovanel
