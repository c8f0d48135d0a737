#include "ui/main/mark.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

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
    const QColor pure = QColor::fromHsvF(float(order[std::size_t(dot)] * 40 / 360.0), 1.0f, 1.0f);
    // Blending toward black by 1 - level leaves each component scaled by the level.
    const float kept = float(std::clamp(level, 0.0, 1.0));
    return QColor::fromRgbF(pure.redF() * kept, pure.greenF() * kept, pure.blueF() * kept);
}

namespace {

// Puts the mark's pixels straight into a transparent picture: `square` and `onePoint` in the
// picture's own pixels. A pixel's share of a disc is how far its centre lies inside the disc's edge,
// within half a pixel either way. Eighteen small fills through a painter cost several times more
// than the pixels they cover, and the mark is drawn 30 times a second while it breathes.
void paint(QImage& picture, const QRectF& square, double onePoint, const QList<double>& levels)
{
    const double u = square.width() / units;
    const double outer = dotSide * u / 2;
    const double inner = outer - std::max(onePoint, ringUnits * u);
    for (int i = 0; i < 9; ++i) {
        const double cx = square.left() + (margin + pitch * (i % 3) + dotSide / 2) * u;
        const double cy = square.top() + (margin + pitch * (i / 3) + dotSide / 2) * u;
        const QColor disc = colour(i, i < levels.size() ? levels.at(i) : 1.0);
        const double red = disc.redF() * 255;
        const double green = disc.greenF() * 255;
        const double blue = disc.blueF() * 255;
        const int left = std::max(0, int(std::floor(cx - outer)));
        const int right = std::min(picture.width() - 1, int(std::ceil(cx + outer)));
        const int top = std::max(0, int(std::floor(cy - outer)));
        const int bottom = std::min(picture.height() - 1, int(std::ceil(cy + outer)));
        for (int y = top; y <= bottom; ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            const double dy = y + 0.5 - cy;
            for (int x = left; x <= right; ++x) {
                const double dx = x + 0.5 - cx;
                const double d = std::sqrt(dx * dx + dy * dy);
                const double covered = std::clamp(outer - d + 0.5, 0.0, 1.0);
                if (covered <= 0)
                    continue;
                // The ring is black: only the disc inside it adds colour (premultiplied).
                const double lit = std::clamp(inner - d + 0.5, 0.0, 1.0);
                line[x] = qRgba(int(red * lit + 0.5), int(green * lit + 0.5), int(blue * lit + 0.5),
                    int(covered * 255 + 0.5));
            }
        }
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
