#include "platform/x11/x11_image.h"

#include "platform/x11/x11_reply.h"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <vector>

namespace tovanel::x11 {

struct ImageReader::Segment {
    uint32_t id = 0;
    void* memory = nullptr;
    size_t size = 0;
    // Set while a picture holds the segment's memory as its pixels, or the server writes into it.
    bool held = false;
    std::weak_ptr<Pool> pool;

    ~Segment()
    {
        if (memory != nullptr)
            shmdt(memory);
    }
};

struct ImageReader::Pool {
    std::mutex mutex;
    // None once the reader is gone: the server's side of every segment was let go with it.
    xcb_connection_t* connection = nullptr;
    std::vector<std::shared_ptr<Segment>> segments;

    // Takes the segment out and has the server let go of it; ours goes with its last holder.
    // Called with the mutex held.
    void drop(const std::shared_ptr<Segment>& segment)
    {
        if (connection != nullptr)
            xcb_shm_detach(connection, segment->id);
        std::erase(segments, segment);
    }
    std::size_t free() const
    {
        return std::size_t(
            std::count_if(segments.begin(), segments.end(), [](const auto& s) { return !s->held; }));
    }
};

namespace {

// Only 32 bits a pixel, the layout of every depth-24 and depth-32 TrueColor server in use.
bool knownLayout(const xcb_setup_t* setup, uint8_t depth)
{
    if (depth != 24 && depth != 32)
        return false;
    xcb_format_iterator_t formats = xcb_setup_pixmap_formats_iterator(setup);
    for (; formats.rem > 0; xcb_format_next(&formats)) {
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
    }
    return false;
}

QImage::Format formatOf(uint8_t depth)
{
    return depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

bool serverIsLittleEndian(xcb_connection_t* c)
{
    return xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
}

// Whole megabytes, so a slowly growing area does not need a new segment every time.
size_t wholeMegabytes(size_t bytes)
{
    return (bytes + (1u << 20) - 1) & ~size_t((1u << 20) - 1);
}

// A segment no picture holds any more goes back to the pool, or, beyond the few kept free for the
// next pictures, is let go there and then: watches that let their pictures go all at once and then
// look at unchanged windows for hours would otherwise keep every segment mapped until the next
// picture is read. On whatever thread the last holder goes.
void giveBack(const std::shared_ptr<ImageReader::Segment>& segment)
{
    const std::shared_ptr<ImageReader::Pool> pool = segment->pool.lock();
    if (!pool)
        return;
    const std::lock_guard lock(pool->mutex);
    segment->held = false;
    if (pool->free() > ImageReader::poolSize && pool->connection != nullptr) {
        pool->drop(segment);
        xcb_flush(pool->connection);
    }
}

// Called by Qt when the last picture using a segment's memory is gone.
void releaseSegment(void* info)
{
    auto* kept = static_cast<std::shared_ptr<ImageReader::Segment>*>(info);
    const std::shared_ptr<ImageReader::Segment> segment = std::move(*kept);
    delete kept;
    giveBack(segment);
}

} // namespace

void settlePixels(uint32_t* pixels, size_t count, uint8_t depth, bool serverIsLittleEndian)
{
    const bool swap = serverIsLittleEndian != (std::endian::native == std::endian::little);
    // Depth 24 leaves the top byte undefined; an opaque picture must say 0xff there.
    const uint32_t opaque = depth == 32 ? 0 : 0xff000000u;
    if (swap) {
        for (size_t i = 0; i < count; ++i)
            pixels[i] = __builtin_bswap32(pixels[i]) | opaque;
    } else if (opaque != 0) {
        for (size_t i = 0; i < count; ++i)
            pixels[i] |= opaque;
    }
}

ImageReader::ImageReader(const Connection& connection)
    : connection_(connection)
    , pool_(std::make_shared<Pool>())
{
    pool_->connection = connection_.raw();
    xcb_connection_t* c = connection_.raw();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_shm_id);
    if (extension == nullptr || extension->present == 0)
        return;
    auto version = owned(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    shmUsable_ = version != nullptr;
}

ImageReader::~ImageReader()
{
    const std::lock_guard lock(pool_->mutex);
    for (const std::shared_ptr<Segment>& segment : pool_->segments)
        xcb_shm_detach(connection_.raw(), segment->id);
    pool_->segments.clear();
    pool_->connection = nullptr;
    xcb_flush(connection_.raw());
}

Result<QImage, int> ImageReader::read(xcb_drawable_t drawable, const QRect& rect, uint8_t depth)
{
    if (rect.isEmpty() || !knownLayout(xcb_get_setup(connection_.raw()), depth))
        return 0;
    if (shmUsable_) {
        if (std::shared_ptr<Segment> segment = freeSegment(size_t(rect.width()) * size_t(rect.height()) * 4))
            return readShared(segment, drawable, rect, depth);
    }
    return readPlain(drawable, rect, depth);
}

Result<QImage, int> ImageReader::readShared(
    const std::shared_ptr<Segment>& segment, xcb_drawable_t drawable, const QRect& rect, uint8_t depth)
{
    xcb_connection_t* c = connection_.raw();
    xcb_generic_error_t* rawError = nullptr;
    auto reply = owned(xcb_shm_get_image_reply(c,
        xcb_shm_get_image(c, drawable, int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
            uint16_t(rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id, 0),
        &rawError));
    Error error = owned(rawError);
    if (!reply) {
        giveBack(segment);
        return error ? int(error->error_code) : 0;
    }

    // X pads every row of a 32-bit picture to whole pixels: rows follow one another directly.
    auto* pixels = static_cast<uint32_t*>(segment->memory);
    settlePixels(pixels, size_t(rect.width()) * size_t(rect.height()), depth, serverIsLittleEndian(c));
    auto* keep = new std::shared_ptr<Segment>(segment);
    QImage image(reinterpret_cast<uchar*>(pixels), rect.width(), rect.height(), qsizetype(rect.width()) * 4,
        formatOf(depth), &releaseSegment, keep);
    if (image.isNull()) {
        releaseSegment(keep);
        return 0;
    }
    return image;
}

Result<QImage, int> ImageReader::readPlain(xcb_drawable_t drawable, const QRect& rect, uint8_t depth)
{
    xcb_connection_t* c = connection_.raw();
    xcb_generic_error_t* rawError = nullptr;
    auto reply = owned(xcb_get_image_reply(c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(rect.x()), int16_t(rect.y()),
            uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
        &rawError));
    Error error = owned(rawError);
    if (!reply)
        return error ? int(error->error_code) : 0;
    const size_t bytes = size_t(rect.width()) * size_t(rect.height()) * 4;
    if (size_t(xcb_get_image_data_length(reply.get())) < bytes)
        return 0;
    QImage image(rect.size(), formatOf(depth));
    if (image.isNull())
        return 0;
    // A fresh picture has no row padding at four bytes a pixel.
    std::memcpy(image.bits(), xcb_get_image_data(reply.get()), bytes);
    settlePixels(reinterpret_cast<uint32_t*>(image.bits()), size_t(rect.width()) * size_t(rect.height()),
        depth, serverIsLittleEndian(c));
    return image;
}

std::shared_ptr<ImageReader::Segment> ImageReader::freeSegment(size_t bytes)
{
    const std::lock_guard lock(pool_->mutex);
    std::shared_ptr<Segment> best;
    std::vector<std::shared_ptr<Segment>> idle;
    for (const std::shared_ptr<Segment>& segment : pool_->segments) {
        if (segment->held)
            continue;
        idle.push_back(segment);
        // A picture that is kept holds all of its segment: a small one never takes a segment far
        // larger than it needs (say one a picture of the whole screen left free).
        const bool fits = segment->size >= bytes && segment->size <= 2 * wholeMegabytes(bytes);
        if (fits && (!best || segment->size < best->size))
            best = segment;
    }
    if (!best) {
        // Make room: a free segment that does not fit this picture gives way to one that does.
        if (idle.size() >= poolSize) {
            pool_->drop(idle.front());
            idle.erase(idle.begin());
        }
        best = makeSegment(bytes);
        if (!best)
            return nullptr;
        best->pool = pool_;
        pool_->segments.push_back(best);
    }
    // Held from here, so that no picture let go on another thread meanwhile counts it as free.
    best->held = true;
    return best;
}

std::shared_ptr<ImageReader::Segment> ImageReader::makeSegment(size_t bytes)
{
    const size_t size = wholeMegabytes(bytes);
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) {
        shmUsable_ = false;
        return nullptr;
    }
    void* memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        shmUsable_ = false;
        return nullptr;
    }
    xcb_connection_t* c = connection_.raw();
    auto segment = std::make_shared<Segment>();
    segment->memory = memory;
    segment->size = size;
    segment->id = xcb_generate_id(c);
    Error error = owned(xcb_request_check(c, xcb_shm_attach_checked(c, segment->id, uint32_t(id), 0)));
    // Once both sides are attached, marking it removed lets the system free it when the last one
    // lets go, even if this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        // A server on another machine cannot see our memory: plain reads from now on.
        shmUsable_ = false;
        return nullptr;
    }
    return segment;
}

} // namespace tovanel::x11
