/*
 * Checks picture scaling, the reading of a size from the first 24 bytes of a file, PNG encoding
 * and the drawing of digits. Each PngEncoding case builds an image, encodes it, hands the bytes to
 * expectWellFormed for a check of the chunks and the zlib stream, then decodes them with Qt and
 * compares every pixel. The helpers that draw random content use fixed seeds, so a failing picture
 * can be made again. The expected colour type in a case also pins whether the encoder chose a
 * palette, RGB or RGBA.
 */
#include "compute/picture.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <zlib.h>

#include <functional>
#include <vector>

namespace tovanel {
namespace {

// ---- sentSize ------------------------------------------------------------------------------------

struct SentCase {
    int width;
    int height;
    int sentWidth;
    int sentHeight;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to name the case in a
// failure; without it the struct would be shown as raw bytes.
void PrintTo(const SentCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height;
}

class SentSize : public ::testing::TestWithParam<SentCase> { };

TEST_P(SentSize, ScalesTowardsTheModelsSize)
{
    EXPECT_EQ(Picture::sentSize(GetParam().width, GetParam().height),
        QSize(GetParam().sentWidth, GetParam().sentHeight));
}

// A longer side above 1920 comes down to 1920 and the other side follows, rounded but not below 1:
// for 4000x1 the height would be 0.48 and stays 1. A small picture grows by a whole factor, at
// most 4, while its longer side stays within 1000: 333 x 3 = 999 fits, 334 x 3 = 1002 does not, so
// 334 is only doubled, and 501 x 2 = 1002 leaves 501 as it is. A zero side stays zero even when
// the other grows, and negative sizes come back unchanged.
INSTANTIATE_TEST_SUITE_P(Sizes, SentSize,
    ::testing::Values(SentCase { 1920, 1080, 1920, 1080 }, SentCase { 1921, 1081, 1920, 1080 },
        SentCase { 3840, 2160, 1920, 1080 }, SentCase { 4000, 1, 1920, 1 },
        SentCase { 1080, 3840, 540, 1920 }, SentCase { 500, 300, 1000, 600 }, SentCase { 501, 300, 501, 300 },
        SentCase { 250, 100, 1000, 400 }, SentCase { 251, 100, 753, 300 }, SentCase { 333, 200, 999, 600 },
        SentCase { 334, 200, 668, 400 }, SentCase { 1, 1, 4, 4 }, SentCase { 0, 0, 0, 0 },
        SentCase { 0, 500, 0, 1000 }, SentCase { -3, -5, -3, -5 },
        // 3 x 1920/3842 = 1.4993... rounds down, 3843 x 1920/3842 = 1920.4997 rounds down too.
        SentCase { 3842, 3, 1920, 1 }));

// ---- size ----------------------------------------------------------------------------------------

TEST(PngSize, NeedsTwentyFourBytes)
{
    // One byte short of the signature (8), the IHDR length and type (4 + 4) and the width and
    // height (4 + 4).
    QByteArray bytes(23, '\0');
    EXPECT_FALSE(Picture::size(bytes).has_value());
    EXPECT_FALSE(Picture::size(QByteArray()).has_value());
    // The 24th byte is the lowest byte of the height, so the height reads as 7. The width of 0 is
    // handed back rather than refused.
    bytes.append('\x07');
    ASSERT_TRUE(Picture::size(bytes).has_value());
    EXPECT_EQ(*Picture::size(bytes), QSize(0, 7));
}

TEST(PngSize, ReadsBigEndianNumbersAtSixteenAndTwenty)
{
    // Not a PNG at all: the bytes are read wherever they come from.
    QByteArray bytes(16, 'x');
    // 0x00000780 is 1920. The four bytes of the height all differ, so a wrong byte order would
    // give a different number.
    bytes.append(QByteArray::fromHex("0000078001020304"));
    EXPECT_EQ(*Picture::size(bytes), QSize(1920, 0x01020304));
    // Bytes after the 24th must not change the result.
    bytes.append(QByteArray(100, 'y'));
    EXPECT_EQ(*Picture::size(bytes), QSize(1920, 0x01020304));
}

TEST(PngSize, ReadsTheSizeOfAnEncodedPicture)
{
    QImage image(37, 11, QImage::Format_RGB32);
    image.fill(Qt::red);
    // Ties the encoder to the reader: the size written into the header has to be the one read
    // back.
    const auto png = Picture::png(image);
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(Picture::size(*png), QSize(37, 11));
}

// ---- png -----------------------------------------------------------------------------------------

// Walks the chunks and checks every length and CRC, and inflates the image data checking its
// checksum and length, so a broken file is caught even where a decoder would forgive it.
void expectWellFormed(const QByteArray& png)
{
    // A failed ASSERT leaves only this function, not the test that called it, so the caller goes
    // on with its own checks.
    ASSERT_GE(png.size(), 8);
    ASSERT_EQ(png.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    const auto* bytes = reinterpret_cast<const uchar*>(png.constData());
    qsizetype at = 8;
    QList<QByteArray> types;
    QByteArray data;
    qsizetype paletteEntries = 0;
    // A chunk takes 12 bytes besides its data: 4 for the length, 4 for the type and 4 for the CRC.
    while (at + 12 <= png.size()) {
        // The bytes are widened to quint32 before the shift; as plain int, a first byte of 128 or
        // more would be shifted into the sign bit.
        const quint32 length = (quint32(bytes[at]) << 24) | (quint32(bytes[at + 1]) << 16)
            | (quint32(bytes[at + 2]) << 8) | quint32(bytes[at + 3]);
        // Has to come before the CRC is computed and read, since both trust the length to stay
        // inside the file.
        ASSERT_LE(at + 12 + qsizetype(length), png.size());
        // The CRC covers the type and the data but not the length field, hence the start at byte 4
        // of the chunk and the 4 extra bytes.
        const quint32 crc = quint32(crc32(0, bytes + at + 4, uInt(length + 4)));
        const uchar* stored = bytes + at + 8 + length;
        EXPECT_EQ(crc,
            (quint32(stored[0]) << 24) | (quint32(stored[1]) << 16) | (quint32(stored[2]) << 8) | stored[3]);
        types.append(png.mid(at + 4, 4));
        // The image data may be split over several IDAT chunks; joined in file order they form one
        // zlib stream.
        if (types.last() == "IDAT")
            data.append(png.mid(at + 8, qsizetype(length)));
        if (types.last() == "PLTE") {
            EXPECT_FALSE(types.contains("IDAT")) << "the palette must come before the image data";
            // A palette entry is three bytes: red, green and blue.
            EXPECT_EQ(length % 3, 0u);
            paletteEntries = qsizetype(length / 3);
        }
        at += 12 + qsizetype(length);
    }
    // Fails when up to 11 stray bytes follow the last chunk, too few for the loop to take as
    // another one.
    EXPECT_EQ(at, png.size());
    ASSERT_FALSE(types.isEmpty());
    EXPECT_EQ(types.first(), QByteArray("IHDR"));
    EXPECT_EQ(types.last(), QByteArray("IEND"));

    // The IHDR data starts at byte 16, after the signature, length and type: width at 16, height
    // at 20, bit depth at 24 and colour type at 25.
    const quint32 width
        = (quint32(bytes[16]) << 24) | (quint32(bytes[17]) << 16) | (quint32(bytes[18]) << 8) | bytes[19];
    const quint32 height
        = (quint32(bytes[20]) << 24) | (quint32(bytes[21]) << 16) | (quint32(bytes[22]) << 8) | bytes[23];
    // Bytes per pixel for samples of 8 bits: 4 for RGBA, 3 for RGB, 1 for a palette index.
    const int channels = bytes[25] == 6 ? 4 : bytes[25] == 2 ? 3 : bytes[25] == 3 ? 1 : 0;
    if (channels == 0)
        return; // written by the image library; its own decoder is the judge
    // Each row starts with one filter byte. An indexed picture of 3 x 7 inflates to 7 x (1 + 3) =
    // 28 bytes.
    const size_t rawBytes = size_t(height) * (1 + size_t(width) * size_t(channels));
    // The spare byte lets a stream that is one byte too long show up in total_out instead of just
    // filling the buffer.
    std::vector<uchar> raw(rawBytes + 1);
    z_stream zs {};
    ASSERT_EQ(inflateInit(&zs), Z_OK);
    zs.next_in = reinterpret_cast<Bytef*>(data.data());
    zs.avail_in = uInt(data.size());
    zs.next_out = raw.data();
    zs.avail_out = uInt(raw.size());
    // The buffer holds the whole result, so one call is enough. Z_STREAM_END comes only after zlib
    // has compared the Adler-32 checksum at the end of the stream.
    const int status = inflate(&zs, Z_FINISH);
    EXPECT_EQ(status, Z_STREAM_END) << "the image data is no whole zlib stream, or its checksum is wrong";
    EXPECT_EQ(zs.total_out, rawBytes);
    // Input left over would mean bytes in the IDAT chunks after the end of the stream.
    EXPECT_EQ(zs.avail_in, 0u);
    inflateEnd(&zs);
    if (bytes[25] == 3) {
        ASSERT_GE(paletteEntries, 1);
        ASSERT_LE(paletteEntries, 256);
        // Every index must name an entry that exists. The inflated bytes are taken as indices
        // directly, with no row filter undone, and x starts at 1 to step over the filter byte.
        for (size_t row = 0; row < height; ++row) {
            const uchar* samples = raw.data() + row * (1 + width);
            for (size_t x = 1; x <= width; ++x)
                ASSERT_LT(qsizetype(samples[x]), paletteEntries) << "at " << x - 1 << "," << row;
        }
    }
}

// A header bar 24 pixels high with lines of text below it, each in its own dark colour. The first
// baseline is at 36, so a picture 17 pixels high holds nothing but the bar and has a single
// colour.
QImage textWindow(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    QPainter painter(&image);
    painter.fillRect(0, 0, width, 24, QColor(225, 225, 228));
    QFont font = painter.font();
    // A size in pixels does not depend on the screen's resolution, as one in points would.
    font.setPixelSize(13);
    painter.setFont(font);
    QRandomGenerator rng(7);
    for (int y = 36; y < height; y += 17) {
        painter.setPen(QColor(rng.bounded(90), rng.bounded(90), rng.bounded(140)));
        painter.drawText(8, y, QStringLiteral("Message %1: see you at the meeting tomorrow").arg(y));
    }
    return image;
}

// Alpha runs through its whole range, starting with 0 at the top left corner. The pixels are set
// as plain ARGB32 and converted last; conversion to a premultiplied format loses colour where
// alpha is low, so the test takes its expected pixels from the converted image.
QImage alphaGradient(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 7 % 256, y * 13 % 256, (x + y) % 256, (x * 31 + y) % 256));
    }
    return image.convertToFormat(format);
}

// Random colours in the lower 24 bits with alpha fixed at 255. The number of pixels limits the
// number of colours: 3 x 7 gives at most 21, which fit a palette.
QImage noise(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator rng(11);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, 0xFF000000u | (rng.generate() & 0xFFFFFFu));
    }
    return image.convertToFormat(format);
}

QImage solid(int width, int height, QColor colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

// A few lines of text far apart on a plain background: long runs of rows that repeat the row
// above, between the lines, across the bands and at the end.
QImage spacedText(int width, int height)
{
    QImage image = solid(width, height, QColor(240, 242, 245));
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(15);
    painter.setFont(font);
    // At a height of 400 the baselines are 40, 170 and 300; the next, 430, is past the limit of
    // 320. The last 80 rows or more stay plain apart from what hangs below a baseline.
    for (int y = 40; y < height - 80; y += 130)
        painter.drawText(10, y, QStringLiteral("A line of the chat at %1").arg(y));
    return image;
}

// The picture with rows of noise added below: more than 256 colours, so it is written as RGB
// samples, not as indices into a palette, whatever it holds above them.
QImage withManyColours(const QImage& image, int rows = 1)
{
    // The added rows must bring enough pixels to pass 256 colours. At a width of 85 one row is too
    // few, so that case asks for 4 rows, 340 pixels.
    QImage more(image.width(), image.height() + rows, QImage::Format_RGB32);
    QPainter painter(&more);
    painter.drawImage(0, 0, image);
    painter.drawImage(0, image.height(), noise(image.width(), rows, QImage::Format_RGB32));
    return more;
}

// `count` colours, one after the other along the rows.
QImage colours(int count, int width, int height)
{
    // Only red varies, and it holds 8 bits, so a count above 256 would not give more colours.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((y * width + x) % count, 100, 200));
    }
    return image;
}

// The picture is built by a function when its test runs, not when the cases are registered;
// drawing text needs the Qt application object to exist by then.
struct PngCase {
    const char* name;
    std::function<QImage()> make;
    int colourType; // the IHDR colour type written: 2 RGB, 3 indexed, 6 RGBA; 0 for no check
};

void PrintTo(const PngCase& c, std::ostream* os)
{
    *os << c.name;
}

// Some sizes in the cases sit on limits of deflate, where a copy is 3 to 258 bytes long and
// reaches back at most 32768. A white picture of 255 x 129 has rows of 256 bytes with the filter
// byte; 128 repeated rows are 32768 bytes, or 127 copies of 258 with 2 bytes left. An indexed row
// of 32767 pixels takes exactly 32768 bytes, one pixel more is out of reach. In RGB, 10922 pixels
// take 3 x 10922 + 1 = 32767 bytes, while 10923 would take 32770.
class PngEncoding : public ::testing::TestWithParam<PngCase> { };

TEST_P(PngEncoding, DecodesToTheSamePixels)
{
    const QImage image = GetParam().make();
    ASSERT_FALSE(image.isNull());
    const std::optional<QByteArray> png = Picture::png(image);
    ASSERT_TRUE(png.has_value());
    expectWellFormed(*png);
    if (GetParam().colourType) {
        // The colour type is byte 25 of the file; the cast to uchar keeps it from being read as a
        // signed char.
        EXPECT_EQ(int(uchar(png->at(25))), GetParam().colourType);
    }

    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(*png, "PNG"));
    ASSERT_EQ(decoded.size(), image.size());
    // Both sides are brought to one 32-bit format, since the decoder may return an indexed or
    // other layout. The source decides which, so alpha is compared whenever the source has a
    // channel for it.
    const QImage::Format common = image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const QImage want = image.convertToFormat(common);
    const QImage got = decoded.convertToFormat(common);
    for (int y = 0; y < want.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(want.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(got.constScanLine(y));
        for (int x = 0; x < want.width(); ++x) {
            if (a[x] != b[x]) {
                // Ends the test at the first difference, so a broken picture gives one message and
                // not one per pixel.
                FAIL() << "pixel " << x << "," << y << ": " << std::hex << a[x] << " became " << b[x];
            }
        }
    }
}

// The expected type follows the colours really present, not the format of the source. A format
// with an alpha channel whose pixels are all opaque is still written as a palette, and RGB888
// noise of 21 pixels is too, while 300 random pixels in one column go past 256 colours and become
// RGB. Any translucent pixel leads to RGBA, even in a picture of one colour.
INSTANTIATE_TEST_SUITE_P(Kinds, PngEncoding,
    ::testing::Values(PngCase { "textWindow", [] { return textWindow(640, 360); }, 2 },
        PngCase { "oddWidthText", [] { return textWindow(333, 101); }, 2 },
        PngCase { "onePixel",
            [] {
                QImage i(1, 1, QImage::Format_RGB32);
                i.fill(QColor(12, 34, 56));
                return i;
            },
            3 },
        PngCase { "onePixelTranslucent",
            [] {
                QImage i(1, 1, QImage::Format_ARGB32);
                i.fill(QColor(12, 34, 56, 78));
                return i;
            },
            6 },
        PngCase { "alpha", [] { return alphaGradient(97, 41, QImage::Format_ARGB32); }, 6 },
        PngCase { "premultipliedAlpha",
            [] { return alphaGradient(64, 3, QImage::Format_ARGB32_Premultiplied); }, 6 },
        PngCase { "rgbaBytes", [] { return alphaGradient(5, 9, QImage::Format_RGBA8888); }, 6 },
        PngCase { "opaqueWithAlphaChannel",
            [] { return textWindow(129, 17).convertToFormat(QImage::Format_ARGB32); }, 3 },
        PngCase { "noise", [] { return noise(255, 77, QImage::Format_RGB32); }, 2 },
        PngCase { "rgb888", [] { return noise(3, 7, QImage::Format_RGB888); }, 3 },
        PngCase { "grayscale", [] { return noise(31, 5, QImage::Format_Grayscale8); }, 3 },
        PngCase { "indexed", [] { return textWindow(50, 40).convertToFormat(QImage::Format_Indexed8); }, 0 },
        PngCase { "tall", [] { return noise(1, 300, QImage::Format_RGB32); }, 2 },
        // A palette holds at most 256 colours; the 257th, however late it comes, makes it RGB.
        PngCase { "fullPalette", [] { return colours(256, 640, 400); }, 3 },
        PngCase { "oneColourTooMany",
            [] {
                QImage image = colours(256, 640, 400);
                // The very last pixel gets a colour the others cannot have, as their green is
                // always 100. An encoder that settled on a palette before reaching the end would
                // fail here.
                image.setPixel(639, 399, qRgb(1, 2, 3));
                return image;
            },
            2 },
        // Large enough to be deflated in several bands side by side.
        PngCase { "screen", [] { return textWindow(1920, 1080); }, 2 },
        PngCase { "largeNoise", [] { return noise(1001, 999, QImage::Format_RGB32); }, 2 },
        PngCase {
            "largeAlpha", [] { return alphaGradient(999, 701, QImage::Format_ARGB32_Premultiplied); }, 6 },
        PngCase { "wideAndShort", [] { return noise(150001, 3, QImage::Format_RGB32); }, 2 },
        // Rows that repeat the row above are written as copies of it, of palette indices and of
        // RGB samples.
        PngCase { "spacedText", [] { return spacedText(640, 400); }, 3 },
        PngCase { "spacedTextInBands", [] { return spacedText(1920, 1080); }, 3 },
        PngCase { "spacedTextRgb", [] { return withManyColours(spacedText(640, 400)); }, 2 },
        PngCase { "spacedTextRgbInBands", [] { return withManyColours(spacedText(1920, 1080)); }, 2 },
        PngCase { "blankScreen", [] { return solid(1920, 1080, QColor(30, 30, 30)); }, 3 },
        PngCase {
            "blankScreenRgb", [] { return withManyColours(solid(1920, 1080, QColor(30, 30, 30))); }, 2 },
        PngCase { "translucentRuns",
            [] { return solid(300, 200, QColor(12, 34, 56, 78), QImage::Format_ARGB32); }, 6 },
        // A run whose last copy would be shorter than a copy can be (32768 bytes).
        PngCase { "runEndingInTwoBytes", [] { return solid(255, 129, Qt::white); }, 3 },
        PngCase { "runEndingInTwoBytesRgb", [] { return withManyColours(solid(85, 129, Qt::white), 4); }, 2 },
        // The widest rows a copy reaches back over, and rows wider than that, left to deflate.
        PngCase { "widestCopiedRows", [] { return solid(32767, 4, Qt::white); }, 3 },
        PngCase { "rowsTooWideToCopy", [] { return solid(32768, 3, Qt::white); }, 3 },
        PngCase { "widestCopiedRowsRgb", [] { return withManyColours(solid(10922, 4, Qt::white)); }, 2 },
        PngCase { "rowsTooWideToCopyRgb", [] { return withManyColours(solid(11000, 3, Qt::white)); }, 2 }),
    [](const auto& info) { return std::string(info.param.name); });

// Samples as small as 1, 2 and 3 of 65535 would all become 0 in 8 bits, so equality shows that the
// full depth was kept. Only the two pixels set here are compared.
TEST(PngEncodingDeep, KeepsSixteenBitSamples)
{
    QImage image(4, 2, QImage::Format_RGBA64);
    image.setPixelColor(0, 0, QColor::fromRgba64(1, 2, 3, 65535));
    image.setPixelColor(1, 1, QColor::fromRgba64(1000, 2000, 3000, 4000));
    const auto png = Picture::png(image);
    ASSERT_TRUE(png.has_value());
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(*png, "PNG"));
    EXPECT_EQ(decoded.pixelColor(0, 0).rgba64(), QColor::fromRgba64(1, 2, 3, 65535).rgba64());
    EXPECT_EQ(decoded.pixelColor(1, 1).rgba64(), QColor::fromRgba64(1000, 2000, 3000, 4000).rgba64());
}

// An image without pixels gives no bytes at all, not an empty file.
TEST(PngEncodingNull, GivesNone)
{
    EXPECT_FALSE(Picture::png(QImage()).has_value());
}

// ---- digits --------------------------------------------------------------------------------------

TEST(Digits, DrawsTheTextBlackOnWhiteInTheMiddle)
{
    const std::optional<QImage> picture = Picture::digits(QStringLiteral("4721"));
    ASSERT_TRUE(picture.has_value());
    ASSERT_EQ(picture->size(), QSize(320, 120));
    const QImage image = picture->convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(319, 119), qRgb(255, 255, 255));

    // The bounds start inside out, so the first dark pixel sets all four; if there is none, right
    // stays at -1 and the assertion after the loops reports it.
    int left = 320;
    int right = -1;
    int top = 120;
    int bottom = -1;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 320; ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) != 255) {
                FAIL() << "translucent pixel at " << x << "," << y;
            }
            // Leaves out the pale pixels of smoothed edges, so the box is measured around solid
            // ink.
            if (qGray(p) < 64) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(right, 0) << "no dark pixels";
    // Four bold digits of 54 pixels make a sizeable, roughly centred block.
    EXPECT_GT(right - left, 80);
    // The limits are loose because the shapes of the digits depend on the font installed.
    EXPECT_GT(bottom - top, 25);
    EXPECT_NEAR((left + right) / 2.0, 160.0, 6.0);
    EXPECT_NEAR((top + bottom) / 2.0, 60.0, 12.0);
}

} // namespace
} // namespace tovanel
