#pragma once

#include "base/result.h"
#include "platform/x11/x11_connection.h"

#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

#include <memory>

namespace tovanel::x11 {

// Reads pixels of a window or pixmap into a QImage. Where the server offers shared memory
// (MIT-SHM) and can reach ours, the server writes the pixels straight into a segment that the
// picture then keeps as its own pixels: no copy through the socket and none afterwards. Segments
// go back to a small pool when their last picture is gone (on whatever thread that happens), and
// those beyond it are let go there and then. Otherwise a plain GetImage.
class ImageReader {
public:
    // At most this many segments are kept free for the next pictures; those that pictures still
    // hold are those pictures' memory and are not counted. Watches take their pictures one after
    // another and let each go once it is read, or when a newer one takes its place, so a spare or
    // two serves them all; every further one would be memory that no watch's area needs.
    static constexpr size_t poolSize = 2;

    explicit ImageReader(const Connection& connection);
    // Pictures still holding a segment keep its memory until they go.
    ~ImageReader();
    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;

    // `rect` of a drawable of depth 24 (an opaque picture) or 32 (premultiplied alpha). A failure
    // is the X error code (a drawable that is gone, a rectangle outside it), or 0 for a depth or
    // pixel layout this reader does not know.
    Result<QImage, int> read(xcb_drawable_t drawable, const QRect& rect, uint8_t depth);

    bool usesSharedMemory() const { return shmUsable_; }

    struct Segment;
    struct Pool;

private:
    Result<QImage, int> readShared(
        const std::shared_ptr<Segment>& segment, xcb_drawable_t drawable, const QRect& rect, uint8_t depth);
    Result<QImage, int> readPlain(xcb_drawable_t drawable, const QRect& rect, uint8_t depth);
    // A free segment of at least `bytes`, made when needed; none when the pool is full of held ones.
    std::shared_ptr<Segment> freeSegment(size_t bytes);
    std::shared_ptr<Segment> makeSegment(size_t bytes);

    const Connection& connection_;
    bool shmUsable_ = false;
    // Shared with the segments, which go back to it when their last picture goes; the pictures
    // may outlive the reader.
    std::shared_ptr<Pool> pool_;
};

// Turns X pixels (32 bits each, in the server's byte order) into the picture's own layout where
// they lie: the top byte of an opaque pixel made 0xff, bytes swapped for a server of the other
// byte order.
void settlePixels(uint32_t* pixels, size_t count, uint8_t depth, bool serverIsLittleEndian);

} // namespace tovanel::x11
