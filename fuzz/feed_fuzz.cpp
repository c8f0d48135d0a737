// libFuzzer target for the update feed: the body the feed's server answers. Reading it may refuse
// but never crash; what it accepts is within the limits it was given.
#include "update/release_feed.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tovanel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    constexpr qint64 limit = 1024LL * 1024 * 1024;
    const std::optional<ReleaseFeed> feed
        = readReleaseFeed(body, QUrl(QStringLiteral("https://updates.example.org/tovanel/feed.json")), limit);
    if (feed && (feed->size <= 0 || feed->size > limit || feed->version.isEmpty()))
        std::abort();
    return 0;
}
