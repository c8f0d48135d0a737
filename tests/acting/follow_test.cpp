#include "acting/follow.h"

#include <QImage>

#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include <link.h>

namespace tovanel {
namespace {

using Follow::Grey;
using Follow::Sighting;

// Grey noise: every place of it looks like no other.
Grey texture(int width, int height, unsigned seed, int low = 0, int high = 255)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(low, high);
    Grey grey { width, height, {} };
    for (int i = 0; i < width * height; ++i)
        grey.grey.push_back(float(level(random)));
    return grey;
}

// The picture with its content moved by (dx, dy); what comes in at the edges is fresh noise.
Grey shifted(const Grey& from, int dx, int dy, unsigned seed)
{
    Grey to = texture(from.width, from.height, seed);
    for (int y = 0; y < from.height; ++y)
        for (int x = 0; x < from.width; ++x)
            if (x - dx >= 0 && x - dx < from.width && y - dy >= 0 && y - dy < from.height)
                to.grey[size_t(y * from.width + x)] = from.grey[size_t((y - dy) * from.width + x - dx)];
    return to;
}

// Paints a rectangle of `from` at (x, y) of `to`.
void paste(Grey& to, const Grey& from, QRect part, QPoint at)
{
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x)
            to.grey[size_t((at.y() + y) * to.width + at.x() + x)]
                = from.grey[size_t((part.y() + y) * from.width + part.x() + x)];
}

const QRectF box(450, 450, 100, 100);
const QPointF aim(500, 500);

TEST(Follow, FindsAPictureInItselfAndAShiftOfIt)
{
    const Grey seen = texture(200, 100, 1);
    const Sighting same = Follow::find(seen, seen, box, aim);
    ASSERT_EQ(same.kind, Sighting::Kind::moved);
    EXPECT_EQ(same.aim, aim);
    EXPECT_NEAR(same.alike, 1.0, 1e-5);

    const Sighting moved = Follow::find(seen, shifted(seen, 5, 3, 2), box, aim);
    ASSERT_EQ(moved.kind, Sighting::Kind::moved);
    EXPECT_DOUBLE_EQ(moved.aim.x(), 500 + 5 * 1000.0 / 200);
    EXPECT_DOUBLE_EQ(moved.aim.y(), 500 + 3 * 1000.0 / 100);
    EXPECT_NEAR(moved.alike, 1.0, 1e-5);

    // Beyond the reach of the search (15 % of the width is 30 pixels), nothing is alike.
    EXPECT_EQ(Follow::find(seen, shifted(seen, 40, 0, 3), box, aim), Sighting::gone());
}

TEST(Follow, CannotTellFromAPlainPatchOrPicturesOfAnotherSize)
{
    // Two grey levels either way of the mean are plain; a dozen are not.
    EXPECT_EQ(
        Follow::find(texture(200, 100, 1, 100, 102), texture(200, 100, 2), box, aim), Sighting::cannotTell());
    const Grey faint = texture(200, 100, 1, 96, 108);
    EXPECT_EQ(Follow::find(faint, faint, box, aim).kind, Sighting::Kind::moved);

    const Grey seen = texture(200, 100, 1);
    EXPECT_EQ(Follow::find(seen, texture(199, 100, 1), box, aim), Sighting::cannotTell());
    EXPECT_EQ(Follow::find(seen, texture(200, 102, 1), box, aim), Sighting::cannotTell());
    // A row more or less is rounding, not another picture.
    EXPECT_NE(Follow::find(seen, texture(200, 101, 1), box, aim), Sighting::cannotTell());
    // Smaller than the smallest patch.
    EXPECT_EQ(Follow::find(texture(6, 6, 1), texture(6, 6, 1), box, aim), Sighting::cannotTell());
}

TEST(Follow, AFaintTextureOnABrightGroundIsFoundAsSurelyAsABoldOne)
{
    const Grey seen = texture(640, 360, 4, 240, 250);
    const Sighting found = Follow::find(seen, shifted(seen, -7, 4, 5), box, aim);
    ASSERT_EQ(found.kind, Sighting::Kind::moved);
    EXPECT_NEAR(found.alike, 1.0, 1e-4);
}

// The window at the old place made exactly as alike as wanted: the patch blended with noise.
TEST(Follow, TheThresholdDecidesBetweenMovedAndGone)
{
    const Grey seen = texture(200, 100, 1);
    const Grey noise = texture(200, 100, 9);
    const auto blended = [&](double share) {
        Grey now = texture(200, 100, 10);
        for (size_t i = 0; i < now.grey.size(); ++i)
            now.grey[i] = std::round(float(share * seen.grey[i] + (1 - share) * noise.grey[i]));
        return now;
    };
    const std::optional<Follow::Patch> patch = Follow::cut(seen, box, aim);
    ASSERT_TRUE(patch);
    const auto alikeAt
        = [&](const Grey& now) { return *Follow::score(*patch, now, patch->left, patch->top); };
    // The share that gives a correlation nearest each side of the threshold.
    std::optional<Grey> under;
    std::optional<Grey> over;
    for (int step = 0; step <= 1000; ++step) {
        const Grey now = blended(step / 1000.0);
        const float alike = alikeAt(now);
        if (alike < Follow::alikeEnough)
            under = now;
        else if (!over)
            over = now;
    }
    ASSERT_TRUE(under && over);
    EXPECT_GT(alikeAt(*under), 0.69f);
    EXPECT_LT(alikeAt(*over), 0.71f);
    EXPECT_EQ(Follow::find(seen, *under, box, aim), Sighting::gone());
    EXPECT_EQ(Follow::find(seen, *over, box, aim), Sighting::moved(aim, alikeAt(*over)));
}

TEST(Follow, OfTwoEquallyAlikePlacesTheFirstRowByRowWins)
{
    const Grey seen = texture(200, 100, 1);
    Grey now = texture(200, 100, 2);
    // The patch is 20 × 10 around the middle; two exact copies, the upper one further right.
    const QRect part(90, 45, 20, 10);
    paste(now, seen, part, { 100, 42 });
    paste(now, seen, part, { 80, 48 });
    const Sighting found = Follow::find(seen, now, box, aim);
    ASSERT_EQ(found.kind, Sighting::Kind::moved);
    EXPECT_DOUBLE_EQ(found.aim.x(), 500 + 10 * 5.0);
    EXPECT_DOUBLE_EQ(found.aim.y(), 500 - 3 * 10.0);
    EXPECT_EQ(found, Follow::findPlainly(seen, now, box, aim));
}

struct Agreement {
    const char* name;
    int width;
    int height;
    QRectF box;
    QPointF aim;
    int dx;
    int dy;
    int noise;
};

class FollowAgreement : public ::testing::TestWithParam<Agreement> { };

// The fast search answers exactly what scoring every place one by one answers.
TEST_P(FollowAgreement, WithThePlainSearch)
{
    const Agreement& c = GetParam();
    const Grey seen = texture(c.width, c.height, 11);
    Grey now = shifted(seen, c.dx, c.dy, 12);
    std::mt19937 random(13);
    std::uniform_int_distribution<int> jitter(-c.noise, c.noise);
    for (float& level : now.grey)
        level = std::clamp(level + float(jitter(random)), 0.0f, 255.0f);
    EXPECT_EQ(Follow::find(seen, now, c.box, c.aim), Follow::findPlainly(seen, now, c.box, c.aim));
}

INSTANTIATE_TEST_SUITE_P(Follow, FollowAgreement,
    ::testing::Values(Agreement { "Clean", 160, 90, { 400, 400, 200, 200 }, { 500, 500 }, 4, -2, 0 },
        Agreement { "Noisy", 160, 90, { 400, 400, 200, 200 }, { 500, 500 }, -6, 3, 60 },
        Agreement { "Drowned", 160, 90, { 400, 400, 200, 200 }, { 500, 500 }, 2, 2, 255 },
        Agreement { "AtTheCorner", 160, 90, { 0, 0, 50, 50 }, { 10, 10 }, 3, 3, 20 },
        Agreement { "PointOutsideTheBox", 160, 90, { 600, 600, 300, 300 }, { 990, 20 }, -2, 1, 20 },
        Agreement { "LargestPatch", 320, 180, { 0, 0, 1000, 1000 }, { 500, 500 }, 5, 5, 30 }),
    [](const ::testing::TestParamInfo<Agreement>& info) { return std::string(info.param.name); });

bool imageMatchingLoaded()
{
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name
                && std::string_view(info->dlpi_name).find("opencv_imgproc") != std::string_view::npos)
                *static_cast<bool*>(data) = true;
            return 0;
        },
        &found);
    return found;
}

// The program starts without OpenCV and loads it for the first search; the agreement above holds
// either way, so this is what tells that the fast road is really taken.
TEST(Follow, TheFastMatcherIsLoadedWhenASearchFirstNeedsIt)
{
    const Grey seen = texture(160, 90, 21);
    const Grey now = shifted(seen, 3, 1, 22);
    EXPECT_EQ(Follow::find(seen, now, box, aim), Follow::findPlainly(seen, now, box, aim));
    EXPECT_TRUE(imageMatchingLoaded());
}

TEST(FollowGrey, ScalesDownToTheWidthKeepingTheShape)
{
    QImage image(1000, 333, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    const std::optional<Grey> grey = Grey::make(image, 640);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->width, 640);
    EXPECT_EQ(grey->height, 213);
    EXPECT_EQ(grey->grey.size(), size_t(640 * 213));
    EXPECT_EQ(grey->grey.front(), 255.0f);

    // Never larger than it is, and never flat to nothing.
    EXPECT_EQ(Grey::make(QImage(300, 1, QImage::Format_RGB32), 640)->width, 300);
    EXPECT_EQ(Grey::make(QImage(1000, 1, QImage::Format_RGB32), 10)->height, 1);
    EXPECT_FALSE(Grey::make(QImage(), 640));
}

} // namespace
} // namespace tovanel
