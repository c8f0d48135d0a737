#include "ui/main/mark.h"
#include "ui/main/mark_view.h"
#include "ui/main/mood.h"

#include "fake_clock.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tovanel {
namespace {

// The centre of dot i in device pixels, for a mark drawn across `pixels` device pixels.
QPoint centre(int dot, double pixels)
{
    const double unit = pixels / 256;
    return { int((15 + 80 * (dot % 3) + 33) * unit), int((15 + 80 * (dot / 3) + 33) * unit) };
}

// How far a run of pixels that pass `inside` reaches left and right from `from` along its row.
int run(const QImage& picture, QPoint from, const std::function<bool(QRgb)>& inside)
{
    int left = from.x();
    while (left > 0 && inside(picture.pixel(left - 1, from.y())))
        --left;
    int right = from.x();
    while (right + 1 < picture.width() && inside(picture.pixel(right + 1, from.y())))
        ++right;
    return right - left + 1;
}

bool opaque(QRgb pixel)
{
    return qAlpha(pixel) >= 128;
}

bool coloured(QRgb pixel)
{
    return std::max({ qRed(pixel), qGreen(pixel), qBlue(pixel) }) >= 128;
}

struct Geometry {
    int side = 0;
    qreal ratio = 1;
    // In device pixels.
    double dot = 0;
    double ring = 0;
};

class MarkGeometryTest : public ::testing::TestWithParam<Geometry> { };

// Dots and rings measured across each dot's middle row; at the smallest sizes the ring keeps its
// one-pixel minimum instead of 7/256 of the side.
TEST_P(MarkGeometryTest, DotsAndRingsHaveTheirSizes)
{
    const Geometry g = GetParam();
    const QImage picture = Mark::image(QSize(g.side, g.side), Mark::full(), g.ratio);
    ASSERT_EQ(picture.width(), int(g.side * g.ratio));
    for (int dot = 0; dot < 9; ++dot) {
        const QPoint middle = centre(dot, g.side * g.ratio);
        EXPECT_NEAR(run(picture, middle, opaque), g.dot, 1.0) << "dot " << dot;
        EXPECT_NEAR(run(picture, middle, coloured), g.dot - 2 * g.ring, 1.0) << "dot " << dot;
    }
    // Between the dots and around them, nothing is drawn.
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    const double unit = g.side * g.ratio / 256;
    EXPECT_EQ(qAlpha(picture.pixel(int(88 * unit), int(48 * unit))), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MarkGeometryTest,
    ::testing::Values(
        // 16 points drawn eight times as dense: the dot is 4.125 points, the ring its 1-point minimum.
        Geometry { 16, 8, 4.125 * 8, 1 * 8 },
        // 32 points: 7/256 of the side is 0.875, so again 1 point.
        Geometry { 32, 4, 8.25 * 4, 1 * 4 },
        // 128 points: a 33-point dot inside a 3.5-point ring.
        Geometry { 128, 1, 33, 3.5 }, Geometry { 128, 2, 66, 7 }));

struct Hue {
    int dot = 0;
    int degrees = 0;
};

class MarkHueTest : public ::testing::TestWithParam<Hue> { };

TEST_P(MarkHueTest, EachDotHasItsHueAndDarkensTowardBlack)
{
    const Hue expected = GetParam();
    const QImage bright = Mark::image(QSize(128, 128), Mark::full());
    const QImage dim = Mark::image(QSize(128, 128), QList<double>(9, 0.28));
    const QColor full = bright.pixelColor(centre(expected.dot, 128));
    EXPECT_NEAR(full.hsvHue(), expected.degrees, 2);
    EXPECT_EQ(full.value(), 255);
    EXPECT_EQ(full.hsvSaturation(), 255);
    const QColor dark = dim.pixelColor(centre(expected.dot, 128));
    EXPECT_NEAR(dark.hsvHue(), expected.degrees, 3);
    // 72 % of the way to black.
    EXPECT_NEAR(dark.value(), 0.28 * 255, 2);
}

// The hues as they stand in the square, row by row from the top left.
INSTANTIATE_TEST_SUITE_P(Square, MarkHueTest,
    ::testing::Values(Hue { 0, 320 }, Hue { 1, 40 }, Hue { 2, 200 }, Hue { 3, 80 }, Hue { 4, 240 },
        Hue { 5, 120 }, Hue { 6, 160 }, Hue { 7, 0 }, Hue { 8, 280 }));

TEST(MarkTest, MissingLevelsAreFullAndExtraOnesUnused)
{
    const QImage shortList = Mark::image(QSize(128, 128), { 0.28 });
    EXPECT_NEAR(shortList.pixelColor(centre(0, 128)).value(), 71, 2);
    for (int dot = 1; dot < 9; ++dot)
        EXPECT_EQ(shortList.pixelColor(centre(dot, 128)).value(), 255) << "dot " << dot;

    QList<double> longList = Mark::full();
    longList << 0.28 << 0.28 << 0;
    EXPECT_EQ(Mark::image(QSize(128, 128), longList), Mark::image(QSize(128, 128), Mark::full()));
}

TEST(MarkTest, LevelsOutsideTheRangeDrawAsTheNearestEnd)
{
    EXPECT_EQ(Mark::colour(0, 1.5), Mark::colour(0, 1));
    EXPECT_EQ(Mark::colour(0, -1), QColor(Qt::black));
}

// A picture that is not square holds the largest centred square, its top-left dot still 320 degrees.
TEST(MarkTest, WidePictureCentresTheSquare)
{
    const QImage wide = Mark::image(QSize(200, 128), Mark::full());
    EXPECT_EQ(qAlpha(wide.pixel(30, 24)), 0);
    EXPECT_NEAR(wide.pixelColor(QPoint(36, 0) + centre(0, 128)).hsvHue(), 320, 2);
    const QImage tall = Mark::image(QSize(128, 200), Mark::full());
    EXPECT_NEAR(tall.pixelColor(QPoint(0, 36) + centre(0, 128)).hsvHue(), 320, 2);
}

TEST(MarkTest, IconCarriesEachSideDrawnForIt)
{
    const QIcon icon = Mark::icon(Mark::full(), { 16, 32 });
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_EQ(sizes, QList<QSize>({ QSize(16, 16), QSize(32, 32) }));
    for (const int side : { 16, 32 }) {
        EXPECT_EQ(
            icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
            Mark::image(QSize(side, side), Mark::full()))
            << side;
    }
    // Other sizes come from the nearest picture drawn for the icon, and a copy carries them all.
    EXPECT_EQ(icon.pixmap(QSize(24, 24)).size(), QSize(24, 24));
    EXPECT_EQ(icon.pixmap(QSize(64, 64)).size(), QSize(64, 64));
    const QIcon copy = icon;
    EXPECT_EQ(copy.availableSizes(), sizes);
    EXPECT_FALSE(copy.isNull());
}

// Every pixel of the mark worked out on its own from its geometry, disc after disc, each one
// written over what an earlier disc left: what the pictures kept for a size must still give.
QImage workedOut(qreal side, qreal ratio, const QList<double>& levels)
{
    const double pixels = side * ratio;
    QImage picture(
        QSize(int(std::ceil(pixels)), int(std::ceil(pixels))), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    const double u = pixels / 256;
    const double outer = 66 * u / 2;
    const double inner = outer - std::max(ratio, 7 * u);
    for (int i = 0; i < 9; ++i) {
        const double cx = (15 + 80 * (i % 3) + 33) * u;
        const double cy = (15 + 80 * (i / 3) + 33) * u;
        const QColor disc = Mark::colour(i, i < levels.size() ? levels.at(i) : 1.0);
        for (int y = std::max(0, int(std::floor(cy - outer)));
             y <= std::min(picture.height() - 1, int(std::ceil(cy + outer))); ++y) {
            for (int x = std::max(0, int(std::floor(cx - outer)));
                 x <= std::min(picture.width() - 1, int(std::ceil(cx + outer))); ++x) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                const double covered = std::clamp(outer - d + 0.5, 0.0, 1.0);
                if (covered <= 0)
                    continue;
                const double lit = std::clamp(inner - d + 0.5, 0.0, 1.0);
                picture.setPixel(x, y,
                    qRgba(int(disc.redF() * 255 * lit + 0.5), int(disc.greenF() * 255 * lit + 0.5),
                        int(disc.blueF() * 255 * lit + 0.5), int(covered * 255 + 0.5)));
            }
        }
    }
    picture.setDevicePixelRatio(ratio);
    return picture;
}

// The levels of every frame of a breath, and of a dance whose dots all differ.
QList<QList<double>> breathAndDance()
{
    QList<QList<double>> frames;
    for (int frame = 0; frame <= 203; ++frame)
        frames.append(QList<double>(9, Mood::breath(frame / 30.0)));
    for (int frame = 0; frame < 40; ++frame) {
        QList<double> levels;
        for (int dot = 0; dot < 9; ++dot)
            levels.append(0.28 + 0.72 * std::fmod(0.137 * (frame + 1) * (dot + 3), 1.0));
        frames.append(levels);
    }
    return frames;
}

struct Drawn {
    qreal side = 16;
    qreal ratio = 1;
};

// The pictures of several sizes and ratios, made one after another as the windows' views and the
// icons ask for them, frame after frame: each is pixel for pixel the mark worked out afresh.
TEST(MarkTest, PicturesOfEveryFrameAreTheMarkWorkedOutAfresh)
{
    const QList<Drawn> drawn { { 16, 1 }, { 13, 1 }, { 16, 2 }, { 13, 1.5 }, { 64, 1 }, { 16, 1.25 } };
    for (const QList<double>& levels : breathAndDance()) {
        for (const Drawn& d : drawn) {
            const QImage made = Mark::picture(QRectF(0, 0, d.side, d.side), d.ratio, levels);
            ASSERT_EQ(made, workedOut(d.side, d.ratio, levels))
                << d.side << " points at " << d.ratio << ", level " << levels.first();
        }
    }
}

// Laid over a plain colour without a painter, a picture gives the pixels a painter gives when it
// fills the colour and draws the picture: over a whole breath, on dark and light colours and on one
// no 8-bit value names, and where the square is larger than the picture.
TEST(MarkTest, OverAColourIsWhatAPainterLeaves)
{
    const QList<QColor> colours { QColor(0x22, 0x22, 0x22), Qt::white, QColor::fromRgbF(0.3f, 0.514f, 0.77f),
        QColor(200, 30, 90) };
    for (const QColor& colour : colours) {
        for (const QList<double>& levels : breathAndDance()) {
            for (const Drawn& d : QList<Drawn> { { 16, 1 }, { 13, 1.5 } }) {
                // In device pixels throughout.
                QImage picture = Mark::picture(QRectF(0, 0, d.side, d.side), d.ratio, levels);
                picture.setDevicePixelRatio(1);
                const QSize square = picture.size() + QSize(1, 2);
                QImage painted(square, QImage::Format_ARGB32_Premultiplied);
                QPainter painter(&painted);
                painter.fillRect(painted.rect(), colour);
                painter.drawImage(QPoint(0, 0), picture);
                painter.end();
                QImage laid(square, QImage::Format_ARGB32_Premultiplied);
                Mark::lay(laid, picture, colour);
                ASSERT_EQ(laid, painted) << colour.name().toStdString() << ", level " << levels.first();
            }
        }
    }
}

// The view shows the mood's levels as they change, and full brightness once the mood is gone.
TEST(MarkViewTest, FollowsTheMood)
{
    FakeClock clock;
    auto mood = std::make_unique<Mood>(clock, [] { return 0.99; });
    MarkView view(16, mood.get());
    EXPECT_EQ(view.size(), QSize(16, 16));
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    auto shown = [&view] {
        QImage picture(view.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        view.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        return picture;
    };
    EXPECT_EQ(shown(), Mark::image(QSize(16, 16), Mark::full()));
    mood->setDancing(true);
    EXPECT_EQ(shown(), Mark::image(QSize(16, 16), QList<double>(9, 0.28)));
    mood.reset();
    EXPECT_EQ(shown(), Mark::image(QSize(16, 16), Mark::full()));
}

// A sheet of the mark at the sizes it is shown at and in each mood, to look at.
TEST(MarkTest, Sheet)
{
    const QList<QList<double>> moods { Mark::full(), QList<double>(9, Mood::breath(1.75)),
        { 0.28, 0.28, 0.28, 0.28, 1, 0.28, 0.5, 0.28, 0.28 }, { 1, 1, 1, 1, 1, 0.64, 1, 1, 0.9 },
        QList<double>(9, 0.28) };
    const QList<int> sides { 13, 16, 32, 64, 128 };
    const int cell = 152;
    QImage sheet(QSize(cell * sides.size(), cell * moods.size()) * 2, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(2);
    sheet.fill(QColor(40, 40, 40));
    QPainter painter(&sheet);
    for (int row = 0; row < moods.size(); ++row) {
        for (int column = 0; column < sides.size(); ++column) {
            const int side = sides.at(column);
            const QImage mark = Mark::image(QSize(side, side), moods.at(row), 2);
            painter.drawImage(
                QPointF(column * cell + (cell - side) / 2.0, row * cell + (cell - side) / 2.0), mark);
        }
    }
    painter.end();
    // Every row's top-left dot keeps its hue at every size.
    EXPECT_NEAR(sheet.pixelColor(centre(0, 256) + QPoint(2 * (4 * cell + 6), 12)).hsvHue(), 320, 2);
    // The tray's 16-pixel picture in each mood, each pixel shown eight times as large.
    QImage tray(QSize(16 * moods.size() + 4 * (moods.size() + 1), 24), QImage::Format_ARGB32_Premultiplied);
    tray.fill(QColor(40, 40, 40));
    QPainter trayPainter(&tray);
    for (int row = 0; row < moods.size(); ++row)
        trayPainter.drawImage(QPoint(4 + row * 20, 4), Mark::image(QSize(16, 16), moods.at(row)));
    trayPainter.end();
    const QImage zoomed = tray.scaled(tray.size() * 8, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_NEAR(zoomed.pixelColor(8 * (4 + 3), 8 * (4 + 3)).hsvHue(), 320, 2);

    const QString folder = qEnvironmentVariable("TOVANEL_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(sheet.save(QDir(folder).filePath(QStringLiteral("mark-sheet.png"))));
        EXPECT_TRUE(zoomed.save(QDir(folder).filePath(QStringLiteral("mark-tray-16px-zoomed.png"))));
    }
}

} // namespace
} // namespace tovanel
