// Pictures read through shared memory, against a real X server (run under scripts/with-desktop).
#include "platform/x11/x11_image.h"

#include "desktop_test.h"

#include <gtest/gtest.h>

#include <QFile>

namespace tovanel {
namespace {

class SharedPictures : public DesktopTest { };

TEST_F(SharedPictures, ASmallPictureNeverHoldsTheSegmentOfAFarLargerOne)
{
    x11::ImageReader reader(*connection_);
    if (!reader.usesSharedMemory())
        GTEST_SKIP() << "the X server offers no shared memory";
    const uint8_t depth = connection_->screen()->root_depth;
    const uchar* large = nullptr;
    {
        Result<QImage, int> whole = reader.read(connection_->root(), QRect(0, 0, 1600, 1000), depth);
        ASSERT_TRUE(whole.ok());
        large = whole.value().constBits();
    }
    // The large picture is gone and its segment free; a small picture kept for long (as a watch keeps
    // its last one) must not hold those megabytes.
    const uchar* smallBits = nullptr;
    {
        Result<QImage, int> small = reader.read(connection_->root(), QRect(0, 0, 640, 400), depth);
        ASSERT_TRUE(small.ok());
        EXPECT_NE(small.value().constBits(), large);
        EXPECT_EQ(small.value().size(), QSize(640, 400));
        smallBits = small.value().constBits();
    }
    // A picture of about the same size does reuse that one's.
    Result<QImage, int> again = reader.read(connection_->root(), QRect(0, 0, 600, 400), depth);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value().constBits(), smallBits);
}

// The shared memory segments this process has mapped.
int mappedSegments()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    return int(maps.readAll().count("SYSV"));
}

// Ten watches let their pictures go at once and then look at unchanged windows, reading nothing:
// the memory of all but the few kept for the next pictures goes back at once.
TEST_F(SharedPictures, PicturesLetGoGiveBackTheirSegmentsBeyondTheFewKept)
{
    const int before = mappedSegments();
    {
        x11::ImageReader reader(*connection_);
        if (!reader.usesSharedMemory())
            GTEST_SKIP() << "the X server offers no shared memory";
        const uint8_t depth = connection_->screen()->root_depth;
        QList<QImage> kept;
        for (int i = 0; i < 10; ++i) {
            Result<QImage, int> picture = reader.read(connection_->root(), QRect(i, 0, 640, 400), depth);
            ASSERT_TRUE(picture.ok());
            kept.append(picture.value());
        }
        EXPECT_EQ(mappedSegments(), before + 10);
        kept.clear();
        EXPECT_EQ(mappedSegments(), before + int(x11::ImageReader::poolSize));
        // The ones kept serve the next pictures.
        Result<QImage, int> next = reader.read(connection_->root(), QRect(0, 0, 640, 400), depth);
        ASSERT_TRUE(next.ok());
        EXPECT_EQ(mappedSegments(), before + int(x11::ImageReader::poolSize));
    }
    EXPECT_EQ(mappedSegments(), before);
}

} // namespace
} // namespace tovanel
