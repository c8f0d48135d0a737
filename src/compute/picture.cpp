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

// The rows are packed as PNG samples behind a filter-type byte of 0 (none).
void packRow(const QImage& argb, int y, bool alpha, uchar* out)
{
    const auto* px = reinterpret_cast<const quint32*>(argb.constScanLine(y));
    const int width = argb.width();
    *out++ = 0;
    if (alpha) {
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

void deflateBand(const QImage& argb, bool alpha, Band& band)
{
    const size_t rowBytes = 1 + size_t(argb.width()) * (alpha ? 4 : 3);
    band.rawBytes = uLong(rowBytes * size_t(band.rows));
    z_stream zs {};
    // Raw deflate: the zlib header and checksum are written once around all the bands.
    if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    // Room for the whole band even if nothing compresses, and for the flush marker.
    const size_t bound = deflateBound(&zs, band.rawBytes) + 64;
    if (bound > UINT_MAX) {
        deflateEnd(&zs);
        return;
    }
    band.deflated.reset(new uchar[bound]);
    zs.next_out = band.deflated.get();
    zs.avail_out = uInt(bound);
    std::vector<uchar> row(rowBytes);
    uLong adler = adler32(0, nullptr, 0);
    bool ok = true;
    for (int i = 0; i < band.rows && ok; ++i) {
        packRow(argb, band.firstRow + i, alpha, row.data());
        adler = adler32(adler, row.data(), uInt(rowBytes));
        zs.next_in = row.data();
        zs.avail_in = uInt(rowBytes);
        ok = deflate(&zs, Z_NO_FLUSH) == Z_OK && zs.avail_in == 0;
    }
    if (ok) {
        const int status = deflate(&zs, band.last ? Z_FINISH : Z_SYNC_FLUSH);
        ok = band.last ? status == Z_STREAM_END : (status == Z_OK && zs.avail_out > 0);
    }
    band.deflatedBytes = zs.total_out;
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
    const int width = argb.width();
    const int height = argb.height();
    const size_t rowBytes = 1 + size_t(width) * (alpha ? 4 : 3);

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
        deflateBand(argb, alpha, bands.front());
    else
        QtConcurrent::blockingMap(
            bandPool(), bands, [&argb, alpha](Band& band) { deflateBand(argb, alpha, band); });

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
    QByteArray out;
    out.resize(qsizetype(signatureBytes + headerChunkBytes + chunkFrame + idatBytes + chunkFrame));
    auto* start = reinterpret_cast<uchar*>(out.data());

    std::memcpy(start, "\x89PNG\r\n\x1a\n", signatureBytes);
    uchar* ihdr = start + signatureBytes;
    putBig32(ihdr, 13);
    std::memcpy(ihdr + 4, "IHDR", 4);
    putBig32(ihdr + 8, quint32(width));
    putBig32(ihdr + 12, quint32(height));
    ihdr[16] = 8; // bits per sample
    ihdr[17] = alpha ? 6 : 2; // RGBA or RGB
    ihdr[18] = 0; // deflate
    ihdr[19] = 0; // filtering by a type byte in front of each row
    ihdr[20] = 0; // not interlaced
    putBig32(ihdr + 21, quint32(crc32(0, ihdr + 4, 17)));

    uchar* idat = ihdr + headerChunkBytes;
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
