#include "ui/main/mark.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tovanel::Mark {

namespace {
// The mark is laid out on a grid of 256 units across: a margin of 15, three dots of 66 with gaps
// of 14 between them, and the margin again.
constexpr double units = 256;
constexpr double margin = 15;
constexpr double dotSide = 66;
constexpr double pitch = 80;
constexpr double ringUnits = 7;
} // namespace

QList<double> full()
{
    return QList<double>(9, 1.0);
}

QColor colour(int dot, double level)
{
    // The pure hues, worked out once: every frame asks for all nine.
    static const std::array<QColor, 9> pures = [] {
        std::array<QColor, 9> made;
        for (std::size_t i = 0; i < made.size(); ++i)
            made[i] = QColor::fromHsvF(float(order[i] * 40 / 360.0), 1.0f, 1.0f);
        return made;
    }();
    const QColor& pure = pures[std::size_t(dot)];
    // Blending toward black by 1 - level leaves each component scaled by the level.
    const float kept = float(std::clamp(level, 0.0, 1.0));
    return QColor::fromRgbF(pure.redF() * kept, pure.greenF() * kept, pure.blueF() * kept);
}

namespace {

// Where each disc lies in a picture of one geometry: for every pixel it reaches, the disc that
// colours it (the last one drawn, where two reach a pixel), how much of the colour shows inside the
// black ring, and how much of the pixel the disc covers. A pixel's share of a disc is how far its
// centre lies inside the disc's edge, within half a pixel either way.
struct Stencil {
    QSize size;
    QRectF square;
    double onePoint = 0;
    struct Pixel {
        int x = 0;
        int y = 0;
        int dot = 0;
        double lit = 0;
        int alpha = 0;
    };
    std::vector<Pixel> pixels;
};

Stencil measured(const QSize& size, const QRectF& square, double onePoint)
{
    Stencil stencil { size, square, onePoint, {} };
    const double u = square.width() / units;
    const double outer = dotSide * u / 2;
    const double inner = outer - std::max(onePoint, ringUnits * u);
    // By pixel, the index of its entry plus one.
    std::vector<std::size_t> at(std::size_t(std::max(0, size.width() * size.height())), 0);
    for (int i = 0; i < 9; ++i) {
        const double cx = square.left() + (margin + pitch * (i % 3) + dotSide / 2) * u;
        const double cy = square.top() + (margin + pitch * (i / 3) + dotSide / 2) * u;
        const int left = std::max(0, int(std::floor(cx - outer)));
        const int right = std::min(size.width() - 1, int(std::ceil(cx + outer)));
        const int top = std::max(0, int(std::floor(cy - outer)));
        const int bottom = std::min(size.height() - 1, int(std::ceil(cy + outer)));
        for (int y = top; y <= bottom; ++y) {
            const double dy = y + 0.5 - cy;
            for (int x = left; x <= right; ++x) {
                const double dx = x + 0.5 - cx;
                const double d = std::sqrt(dx * dx + dy * dy);
                const double covered = std::clamp(outer - d + 0.5, 0.0, 1.0);
                if (covered <= 0)
                    continue;
                // The ring is black: only the disc inside it adds colour.
                const Stencil::Pixel pixel { x, y, i, std::clamp(inner - d + 0.5, 0.0, 1.0),
                    int(covered * 255 + 0.5) };
                std::size_t& entry = at[std::size_t(y) * std::size_t(size.width()) + std::size_t(x)];
                if (entry == 0) {
                    stencil.pixels.push_back(pixel);
                    entry = stencil.pixels.size();
                } else {
                    stencil.pixels[entry - 1] = pixel;
                }
            }
        }
    }
    return stencil;
}

// The stencil of a geometry, measured once: a breathing mark is drawn 30 times a second at the
// same few sizes, and only its colours change. Main thread only.
const Stencil& stencil(const QSize& size, const QRectF& square, double onePoint)
{
    // The views' sizes and the icons' sides, with room to spare.
    constexpr std::size_t kept = 12;
    static std::vector<Stencil> known;
    for (std::size_t i = 0; i < known.size(); ++i) {
        const Stencil& s = known[i];
        if (s.size == size && s.square == square && s.onePoint == onePoint) {
            if (i > 0)
                std::rotate(
                    known.begin(), known.begin() + std::ptrdiff_t(i), known.begin() + std::ptrdiff_t(i) + 1);
            return known.front();
        }
    }
    if (known.size() >= kept)
        known.pop_back();
    known.insert(known.begin(), measured(size, square, onePoint));
    return known.front();
}

// Puts the mark's pixels straight into a transparent picture: `square` and `onePoint` in the
// picture's own pixels. Eighteen small fills through a painter cost several times more than the
// pixels they cover, and the mark is drawn 30 times a second while it breathes.
void paint(QImage& picture, const QRectF& square, double onePoint, const QList<double>& levels)
{
    std::array<double, 9> red {};
    std::array<double, 9> green {};
    std::array<double, 9> blue {};
    for (int i = 0; i < 9; ++i) {
        const QColor disc = colour(i, i < levels.size() ? levels.at(i) : 1.0);
        red[std::size_t(i)] = disc.redF() * 255;
        green[std::size_t(i)] = disc.greenF() * 255;
        blue[std::size_t(i)] = disc.blueF() * 255;
    }
    uchar* bits = picture.bits();
    const qsizetype line = picture.bytesPerLine();
    for (const Stencil::Pixel& p : stencil(picture.size(), square, onePoint).pixels) {
        const auto dot = std::size_t(p.dot);
        // Premultiplied: inside its ring a disc's colour shows no more than the disc covers.
        reinterpret_cast<QRgb*>(bits + p.y * line)[p.x] = qRgba(int(red[dot] * p.lit + 0.5),
            int(green[dot] * p.lit + 0.5), int(blue[dot] * p.lit + 0.5), p.alpha);
    }
}

} // namespace

QImage picture(const QRectF& rect, qreal devicePixelRatio, const QList<double>& levels, QPointF* at)
{
    const QRectF square(
        rect.topLeft() * devicePixelRatio, QSizeF(rect.width(), rect.width()) * devicePixelRatio);
    const QPoint origin(int(std::floor(square.left())), int(std::floor(square.top())));
    QImage result(
        QSize(int(std::ceil(square.right())) - origin.x(), int(std::ceil(square.bottom())) - origin.y()),
        QImage::Format_ARGB32_Premultiplied);
    if (at)
        *at = QPointF(origin) / devicePixelRatio;
    if (result.isNull())
        return result;
    result.fill(Qt::transparent);
    paint(result, square.translated(-origin), devicePixelRatio, levels);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

void draw(QPainter& painter, const QRectF& rect, const QList<double>& levels)
{
    QPointF at;
    const QImage drawn
        = picture(rect, painter.device() ? painter.device()->devicePixelRatioF() : 1.0, levels, &at);
    if (!drawn.isNull())
        painter.drawImage(at, drawn);
}

void lay(QImage& into, const QImage& picture, const QColor& background)
{
    // The colour as a painter's fill puts it into a premultiplied picture, found by one fill and
    // kept for the next frames, which lay their pictures over the same colour.
    static QColor filledWith;
    static QRgb filled = 0;
    if (background != filledWith) {
        QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&one);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(0, 0, 1, 1), background);
        painter.end();
        filledWith = background;
        filled = one.pixel(0, 0);
    }
    if (into.isNull())
        return;
    into.fill(filled);
    const QImage source = picture.format() == QImage::Format_ARGB32_Premultiplied
        ? picture
        : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = std::min(into.width(), source.width());
    const int height = std::min(into.height(), source.height());
    for (int y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(into.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb s = from[x];
            if (s >= 0xff000000u) {
                to[x] = s;
            } else if (s != 0) {
                // Source over, each component of what lies beneath scaled by what the picture
                // leaves of it and divided by 255 the way the painter divides.
                const uint left = 255 - qAlpha(s);
                const QRgb d = to[x];
                uint beneath = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    const uint scaled = ((d >> shift) & 0xffu) * left;
                    beneath |= (((scaled + (scaled >> 8) + 0x80u) >> 8) & 0xffu) << shift;
                }
                to[x] = s + beneath;
            }
        }
    }
}

QImage image(const QSize& size, const QList<double>& levels, qreal devicePixelRatio)
{
    QImage picture(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    const qreal side = std::min(size.width(), size.height());
    paint(picture,
        QRectF((size.width() - side) / 2 * devicePixelRatio, (size.height() - side) / 2 * devicePixelRatio,
            side * devicePixelRatio, side * devicePixelRatio),
        devicePixelRatio, levels);
    picture.setDevicePixelRatio(devicePixelRatio);
    return picture;
}

namespace {

// Gives its own pictures as they are. The stock engine keeps every picture it hands out in the
// application's pixmap cache under the icon's key; a mark that dances makes a new icon many times a
// minute, and the cache kept megabytes of pictures of icons long gone until it reached its limit.
class PictureEngine final : public QIconEngine {
public:
    explicit PictureEngine(QList<QPixmap> pictures)
        : pictures_(std::move(pictures))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        if (pictures_.isEmpty() || size.isEmpty())
            return {};
        // The smallest picture at least as large, else the largest, scaled when the size differs.
        const QPixmap* best = &pictures_.last();
        for (const QPixmap& picture : pictures_) {
            if (picture.width() >= size.width() && picture.height() >= size.height()
                && picture.width() < best->width())
                best = &picture;
        }
        if (best->size() == size)
            return *best;
        return best->scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        return size.boundedTo(pictures_.isEmpty() ? QSize() : pictures_.last().size());
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const QPixmap& picture : pictures_)
            sizes.append(picture.size());
        return sizes;
    }

    QIconEngine* clone() const override { return new PictureEngine(pictures_); }
    QString key() const override { return QStringLiteral("tovanel-mark"); }
    bool isNull() override { return pictures_.isEmpty(); }

private:
    // Smallest first.
    QList<QPixmap> pictures_;
};

} // namespace

QIcon icon(const QList<double>& levels, std::initializer_list<int> sides)
{
    struct Made {
        QList<double> levels;
        QList<int> sides;
        QIcon icon;
    };
    // Enough for every step of a breath, in a few sets of sizes.
    constexpr qsizetype kept = 48;
    static QList<Made> made;
    const QList<int> wanted(sides);
    for (qsizetype i = 0; i < made.size(); ++i) {
        if (made.at(i).levels == levels && made.at(i).sides == wanted) {
            made.move(i, 0);
            return made.first().icon;
        }
    }
    QList<int> ordered(wanted);
    std::sort(ordered.begin(), ordered.end());
    QList<QPixmap> pictures;
    for (const int side : std::as_const(ordered))
        pictures.append(QPixmap::fromImage(image(QSize(side, side), levels)));
    const QIcon result(new PictureEngine(std::move(pictures)));
    made.prepend({ levels, wanted, result });
    if (made.size() > kept)
        made.removeLast();
    return result;
}

QByteArray svg()
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                     "viewBox=\"0 0 256 256\">\n";
    const double outer = dotSide / 2;
    for (int i = 0; i < 9; ++i) {
        const double cx = margin + pitch * (i % 3) + dotSide / 2;
        const double cy = margin + pitch * (i / 3) + dotSide / 2;
        const QByteArray x = QByteArray::number(cx);
        const QByteArray y = QByteArray::number(cy);
        // The black ring, then the dot's disc inside it, as the pictures draw them.
        out += "  <circle cx=\"" + x + "\" cy=\"" + y + "\" r=\"" + QByteArray::number(outer)
            + "\" fill=\"#000000\"/>\n";
        out += "  <circle cx=\"" + x + "\" cy=\"" + y + "\" r=\"" + QByteArray::number(outer - ringUnits)
            + "\" fill=\"" + colour(i, 1.0).name().toLatin1() + "\"/>\n";
    }
    out += "</svg>\n";
    return out;
}

QList<double> iconLevels(const QList<double>& levels)
{
    constexpr double steps = 16;
    QList<double> shown;
    shown.reserve(levels.size());
    for (const double level : levels)
        shown.append(std::round(std::clamp(level, 0.0, 1.0) * steps) / steps);
    return shown;
}

} // namespace tovanel::Mark
