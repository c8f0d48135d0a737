#include "compute/picture.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace tovanel::Picture {

namespace {

void putBig32(uchar* at, quint32 value)
{
    at[0] = uchar(value >> 24);
    at[1] = uchar(value >> 16);
    at[2] = uchar(value >> 8);
    at[3] = uchar(value);
}

quint32 bigEndian32(const uchar* at)
{
    return (quint32(at[0]) << 24) | (quint32(at[1]) << 16) | (quint32(at[2]) << 8) | quint32(at[3]);
}

// Formats with more than 8 bits a sample: Qt's own writer keeps them as 16-bit PNG samples.
bool isDeep(QImage::Format format)
{
    switch (format) {
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return true;
    default:
        return false;
    }
}

std::optional<QByteArray> pngByQt(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

// Four bands already make the encoding several times faster; more would mostly take cores from
// the rest of the program and suffer more when the machine is busy.
int maxBands()
{
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

// Its own threads, so that bands never queue behind long jobs in the application's shared pool.
// A caller that finds them all busy runs the work itself while it waits.
struct BandPool : QThreadPool {
    BandPool() { setMaxThreadCount(maxBands()); }
};
Q_GLOBAL_STATIC(BandPool, bandPool)

bool allOpaque(const QImage& argb)
{
    const int width = argb.width();
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        quint32 alpha = 0xFF000000u;
        for (int x = 0; x < width; ++x)
            alpha &= row[x];
        if (alpha != 0xFF000000u)
            return false;
    }
    return true;
}

// The colours of an opaque picture that has at most 256 of them, and each pixel's place among
// them, row after row. Text on a plain background (a chat, a form, a terminal) mostly has so few:
// written as indices it is a third of the bytes to deflate, and a smaller file.
struct Palette {
    std::vector<quint32> colours;
    std::unique_ptr<uchar[]> indices;
};

std::optional<Palette> paletteOf(const QImage& argb)
{
    constexpr int most = 256;
    // Open addressing at most half full; an opaque pixel is never 0, which marks a free slot.
    constexpr quint32 tableSize = 512;
    quint32 keys[tableSize] = {};
    uchar values[tableSize];
    Palette palette;
    palette.colours.reserve(most);
    const int width = argb.width();
    palette.indices.reset(new uchar[size_t(width) * size_t(argb.height())]);
    quint32 last = 0;
    uchar lastIndex = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* px = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        uchar* out = palette.indices.get() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const quint32 p = px[x] | 0xFF000000u;
            if (p != last) {
                quint32 slot = (p * 2654435761u) >> 23;
                while (keys[slot] != 0 && keys[slot] != p)
                    slot = (slot + 1) & (tableSize - 1);
                if (keys[slot] == 0) {
                    if (int(palette.colours.size()) == most)
                        return std::nullopt;
                    keys[slot] = p;
                    values[slot] = uchar(palette.colours.size());
                    palette.colours.push_back(p);
                }
                last = p;
                lastIndex = values[slot];
            }
            out[x] = lastIndex;
        }
    }
    return palette;
}

// How a picture's pixels become PNG samples: as indices into its palette, or as RGB or RGBA.
struct Samples {
    const QImage& argb;
    bool alpha = false;
    const Palette* palette = nullptr;

    size_t rowBytes() const { return 1 + size_t(argb.width()) * (palette ? 1 : alpha ? 4 : 3); }
};

// The rows are packed as PNG samples behind a filter-type byte of 0 (none).
void packRow(const Samples& samples, int y, uchar* out)
{
    const QImage& argb = samples.argb;
    const int width = argb.width();
    *out++ = 0;
    if (samples.palette) {
        std::memcpy(out, samples.palette->indices.get() + size_t(y) * size_t(width), size_t(width));
        return;
    }
    const auto* px = reinterpret_cast<const quint32*>(argb.constScanLine(y));
    if (samples.alpha) {
        for (int x = 0; x < width; ++x, out += 4) {
            const quint32 p = px[x];
            out[0] = uchar(p >> 16);
            out[1] = uchar(p >> 8);
            out[2] = uchar(p);
            out[3] = uchar(p >> 24);
        }
    } else {
        for (int x = 0; x < width; ++x, out += 3) {
            const quint32 p = px[x];
            out[0] = uchar(p >> 16);
            out[1] = uchar(p >> 8);
            out[2] = uchar(p);
        }
    }
}

// One band of rows deflated on its own. A band that is not the last ends on a byte boundary
// without closing the stream, so the bands' outputs, laid end to end, make one deflate stream.
struct Band {
    int firstRow = 0;
    int rows = 0;
    bool last = false;
    // Left uninitialised: only what deflate writes is read, and zeroing a bound of megabytes
    // would cost as much as a good part of the compression.
    std::unique_ptr<uchar[]> deflated;
    size_t deflatedBytes = 0;
    uLong adler = 0;
    uLong rawBytes = 0;
    bool ok = false;
};

// Deflate's fixed codes, written from the least significant bit up as the format orders them.
class BitWriter {
public:
    BitWriter(uchar* at, uchar* end)
        : at_(at)
        , end_(end)
    {
    }

    void put(quint32 value, int count)
    {
        bits_ |= quint64(value) << filled_;
        filled_ += count;
        while (filled_ >= 8) {
            if (at_ == end_) {
                full_ = true;
                return;
            }
            *at_++ = uchar(bits_);
            bits_ >>= 8;
            filled_ -= 8;
        }
    }
    // A Huffman code goes out from its first bit, so the other way round from a number.
    void putCode(quint32 code, int count)
    {
        quint32 reversed = 0;
        for (int i = 0; i < count; ++i)
            reversed |= ((code >> i) & 1u) << (count - 1 - i);
        put(reversed, count);
    }

    uchar* at() const { return at_; }
    // The bits of a byte not yet whole, which the next block starts with.
    int leftBits() const { return filled_; }
    int leftValue() const { return int(bits_ & 0xFFu); }
    bool full() const { return full_; }

private:
    uchar* at_;
    uchar* end_;
    quint64 bits_ = 0;
    int filled_ = 0;
    bool full_ = false;
};

// A length or distance as deflate codes it: a symbol and the extra bits after it.
struct Coded {
    int symbol = 0;
    int extraBits = 0;
    int extra = 0;
};

Coded lengthCode(int length)
{
    static constexpr int base[] = { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59,
        67, 83, 99, 115, 131, 163, 195, 227, 258 };
    static constexpr int extra[]
        = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
    int i = int(std::size(base)) - 1;
    while (base[i] > length)
        --i;
    return { 257 + i, extra[i], length - base[i] };
}

Coded distanceCode(int distance)
{
    static constexpr int base[] = { 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513,
        769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577 };
    int i = int(std::size(base)) - 1;
    while (base[i] > distance)
        --i;
    return { i, std::max(0, i / 2 - 1), distance - base[i] };
}

// Rows that repeat the row above them, as one fixed-code block of copies from one row back. A
// window's background is mostly such rows, and deflate would spend most of its time matching them
// byte by byte to find what is known here already.
void putRepeats(BitWriter& out, size_t bytes, int rowBytes)
{
    out.put(0, 1); // not the last block
    out.put(1, 2); // fixed codes
    const Coded distance = distanceCode(rowBytes);
    while (bytes > 0) {
        size_t length = std::min<size_t>(bytes, 258);
        // A copy is at least 3 bytes long: the one before the last leaves it that much.
        if (bytes > 258 && bytes - 258 < 3)
            length = bytes - 3;
        const Coded coded = lengthCode(int(length));
        if (coded.symbol < 280)
            out.putCode(quint32(coded.symbol - 256), 7);
        else
            out.putCode(quint32(0xC0 + coded.symbol - 280), 8);
        out.put(quint32(coded.extra), coded.extraBits);
        out.putCode(quint32(distance.symbol), 5);
        out.put(quint32(distance.extra), distance.extraBits);
        bytes -= length;
    }
    out.putCode(0, 7); // the end of the block
}

bool sameRow(const QImage& argb, int y)
{
    return std::memcmp(argb.constScanLine(y), argb.constScanLine(y - 1), size_t(argb.width()) * 4) == 0;
}

void deflateBand(const Samples& samples, Band& band)
{
    const QImage& argb = samples.argb;
    const size_t rowBytes = samples.rowBytes();
    band.rawBytes = uLong(rowBytes * size_t(band.rows));
    // A copy reaches back at most 32 KiB; wider rows are all left to zlib.
    const bool copies = rowBytes <= 32768;
    // Below this a run costs more to set apart (a flush, a fresh start, the last rows given again as
    // history) than deflate would spend on it.
    constexpr size_t fewestRunBytes = 16 * 1024;
    // The rows after a run find most of what they repeat in the rows just above them.
    const size_t historyBytes = std::max<size_t>(rowBytes, 4 * 1024);

    // The band's rows as PNG samples, and which rows repeat the row above. A repeated row is
    // copied, not packed again, and its checksum comes from the row it repeats.
    std::unique_ptr<uchar[]> raw(new uchar[band.rawBytes]);
    std::vector<bool> repeats(size_t(band.rows), false);
    uLong adler = adler32(0, nullptr, 0);
    uLong rowAdler = 0;
    int runs = 0;
    for (int i = 0; i < band.rows; ++i) {
        uchar* row = raw.get() + size_t(i) * rowBytes;
        if (copies && i > 0 && sameRow(argb, band.firstRow + i)) {
            std::memcpy(row, row - rowBytes, rowBytes);
            repeats[size_t(i)] = true;
            runs += repeats[size_t(i) - 1] ? 0 : 1;
        } else {
            packRow(samples, band.firstRow + i, row);
            rowAdler = adler32(adler32(0, nullptr, 0), row, uInt(rowBytes));
        }
        adler = adler32_combine(adler, rowAdler, z_off_t(rowBytes));
    }

    z_stream zs {};
    // Raw deflate: the zlib header and checksum are written once around all the bands.
    if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    // Room for the whole band even if nothing compresses, for the flush markers, and for each
    // run's block, which is far smaller than the rows it stands for.
    const size_t bound = deflateBound(&zs, band.rawBytes) + 64 + size_t(runs) * 64;
    if (bound > UINT_MAX) {
        deflateEnd(&zs);
        return;
    }
    band.deflated.reset(new uchar[bound]);
    uchar* const end = band.deflated.get() + bound;
    zs.next_out = band.deflated.get();
    zs.avail_out = uInt(bound);

    // Deflates rows [from, to) and ends on a byte boundary, or closes the stream or the band.
    const auto deflateRows = [&](int from, int to, int flush) {
        zs.next_in = raw.get() + size_t(from) * rowBytes;
        zs.avail_in = uInt(size_t(to - from) * rowBytes);
        const int status = deflate(&zs, flush);
        return flush == Z_FINISH ? status == Z_STREAM_END : (status == Z_OK && zs.avail_out > 0);
    };
    bool ok = true;
    int from = 0;
    for (int i = 0; i < band.rows && ok;) {
        if (!repeats[size_t(i)]) {
            ++i;
            continue;
        }
        int to = i;
        while (to < band.rows && repeats[size_t(to)])
            ++to;
        const size_t runBytes = size_t(to - i) * rowBytes;
        if (runBytes < fewestRunBytes) {
            i = to;
            continue;
        }
        ok = deflateRows(from, i, Z_SYNC_FLUSH);
        if (!ok)
            break;
        BitWriter out(zs.next_out, end);
        putRepeats(out, runBytes, int(rowBytes));
        // zlib goes on after the run's last bits, with the rows before as its history.
        const size_t history = std::min(historyBytes, size_t(to) * rowBytes);
        ok = !out.full() && deflateReset(&zs) == Z_OK
            && deflatePrime(&zs, out.leftBits(), out.leftValue()) == Z_OK
            && deflateSetDictionary(&zs, raw.get() + size_t(to) * rowBytes - history, uInt(history)) == Z_OK;
        zs.next_out = out.at();
        zs.avail_out = uInt(end - out.at());
        from = i = to;
    }
    if (ok)
        ok = deflateRows(from, band.rows, band.last ? Z_FINISH : Z_SYNC_FLUSH);
    band.deflatedBytes = size_t(zs.next_out - band.deflated.get());
    deflateEnd(&zs);
    band.adler = adler;
    band.ok = ok;
}

// A window's picture is mostly flat background with text. zlib's fastest level on unfiltered rows
// compresses it better than the image library's defaults, and bands of rows deflated side by side
// make it several times faster again, which matters because a snapshot is encoded before every
// reading.
std::optional<QByteArray> pngByZlib(const QImage& image)
{
    const QImage argb
        = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (argb.isNull())
        return std::nullopt;
    const bool alpha = argb.format() == QImage::Format_ARGB32 && !allOpaque(argb);
    const std::optional<Palette> palette = alpha ? std::nullopt : paletteOf(argb);
    const Samples samples { argb, alpha, palette ? &*palette : nullptr };
    const int width = argb.width();
    const int height = argb.height();
    const size_t rowBytes = samples.rowBytes();

    // Bands of at least half a megabyte: smaller ones cost more in set-up than they save.
    constexpr size_t bandBytes = 512 * 1024;
    const size_t byBytes = std::max<size_t>(1, rowBytes * size_t(height) / bandBytes);
    const int bandCount = int(std::min<size_t>({ byBytes, size_t(height), size_t(maxBands()) }));
    std::vector<Band> bands(static_cast<size_t>(bandCount));
    for (int i = 0; i < bandCount; ++i) {
        Band& band = bands[size_t(i)];
        band.firstRow = int(qint64(height) * i / bandCount);
        band.rows = int(qint64(height) * (i + 1) / bandCount) - band.firstRow;
        band.last = i == bandCount - 1;
    }
    if (bandCount == 1)
        deflateBand(samples, bands.front());
    else
        QtConcurrent::blockingMap(bandPool(), bands, [&samples](Band& band) { deflateBand(samples, band); });

    size_t deflatedBytes = 0;
    uLong adler = adler32(0, nullptr, 0);
    for (const Band& band : bands) {
        if (!band.ok)
            return std::nullopt;
        deflatedBytes += band.deflatedBytes;
        adler = adler32_combine(adler, band.adler, z_off_t(band.rawBytes));
    }
    // The zlib stream: a two-byte header (32 KiB window, fastest level), the bands, the checksum.
    const size_t idatBytes = 2 + deflatedBytes + 4;
    if (idatBytes > 0x7FFFFFFFu)
        return std::nullopt;

    constexpr size_t signatureBytes = 8;
    constexpr size_t headerChunkBytes = 12 + 13;
    constexpr size_t chunkFrame = 12;
    const size_t paletteBytes = palette ? chunkFrame + 3 * palette->colours.size() : 0;
    QByteArray out;
    out.resize(
        qsizetype(signatureBytes + headerChunkBytes + paletteBytes + chunkFrame + idatBytes + chunkFrame));
    auto* start = reinterpret_cast<uchar*>(out.data());

    std::memcpy(start, "\x89PNG\r\n\x1a\n", signatureBytes);
    uchar* ihdr = start + signatureBytes;
    putBig32(ihdr, 13);
    std::memcpy(ihdr + 4, "IHDR", 4);
    putBig32(ihdr + 8, quint32(width));
    putBig32(ihdr + 12, quint32(height));
    ihdr[16] = 8; // bits per sample
    ihdr[17] = palette ? 3 : alpha ? 6 : 2; // indexed, RGBA or RGB
    ihdr[18] = 0; // deflate
    ihdr[19] = 0; // filtering by a type byte in front of each row
    ihdr[20] = 0; // not interlaced
    putBig32(ihdr + 21, quint32(crc32(0, ihdr + 4, 17)));

    uchar* idat = ihdr + headerChunkBytes;
    if (palette) {
        const size_t colourBytes = 3 * palette->colours.size();
        putBig32(idat, quint32(colourBytes));
        std::memcpy(idat + 4, "PLTE", 4);
        uchar* entry = idat + 8;
        for (const quint32 colour : palette->colours) {
            *entry++ = uchar(colour >> 16);
            *entry++ = uchar(colour >> 8);
            *entry++ = uchar(colour);
        }
        putBig32(entry, quint32(crc32(0, idat + 4, uInt(colourBytes + 4))));
        idat += paletteBytes;
    }
    putBig32(idat, quint32(idatBytes));
    std::memcpy(idat + 4, "IDAT", 4);
    uchar* at = idat + 8;
    *at++ = 0x78;
    *at++ = 0x01;
    for (const Band& band : bands) {
        std::memcpy(at, band.deflated.get(), band.deflatedBytes);
        at += band.deflatedBytes;
    }
    putBig32(at, quint32(adler));
    at += 4;
    putBig32(at, quint32(crc32(0, idat + 4, uInt(idatBytes + 4))));
    uchar* iend = at + 4;
    putBig32(iend, 0);
    std::memcpy(iend + 4, "IEND", 4);
    putBig32(iend + 8, quint32(crc32(0, iend + 4, 4)));
    return out;
}

} // namespace

std::optional<QByteArray> png(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    if (isDeep(image.format()))
        return pngByQt(image);
    return pngByZlib(image);
}

std::optional<QSize> size(const QByteArray& png)
{
    if (png.size() < 24)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(png.constData());
    // PNG allows no side beyond 2^31 - 1; larger numbers only come from data that is no PNG.
    const auto side = [](quint32 value) { return int(std::min<quint32>(value, INT_MAX)); };
    return QSize(side(bigEndian32(bytes + 16)), side(bigEndian32(bytes + 20)));
}

QSize sentSize(int width, int height)
{
    const int longest = std::max(width, height);
    if (longest < 1)
        return QSize(width, height);
    if (longest > 1920) {
        const double scale = 1920.0 / double(longest);
        // std::lround rounds halves away from zero.
        const auto side = [scale](int value) { return std::max(1, int(std::lround(double(value) * scale))); };
        return QSize(side(width), side(height));
    }
    double factor = std::min(4.0, std::floor(1000.0 / double(longest)));
    if (factor < 2.0)
        factor = 1.0;
    const int k = int(factor);
    return QSize(width * k, height * k);
}

std::optional<QImage> digits(const QString& text)
{
    constexpr int width = 320;
    constexpr int height = 120;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::white);

    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setBold(true);
    font.setPixelSize(54);
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(text);
    const double h = metrics.height();

    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF((width - w) * 0.5, (height - h) * 0.5 + metrics.ascent()), text);
    painter.end();
    return image;
}

} // namespace tovanel::Picture
