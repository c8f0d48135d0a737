#pragma once

#include "platform/capturer.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_damage.h"
#include "platform/x11/x11_image.h"

#include <xcb/xcb.h>

#include <QRegion>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tovanel::x11 {

// Pictures through the Composite extension, which keeps a redirected window's content in a pixmap
// of its own, whatever covers it.
//
// Redirection (automatic: the server still draws the screen) is not free for other programs: without
// a compositing window manager the server then copies every frame a redirected window draws, and keeps
// a second copy of its pixels. So nothing is redirected unless a picture needs it: a held window from
// its first hold to its last (or its end), each only once; the root's children only while a held
// screen has needed what lies under this program's windows; and, for one picture of a window or
// screen nobody holds, only for that picture.
//
// A window redirected afresh gets a pixmap that starts as a copy of what was on screen there, the
// windows over it included, until it draws itself again (which the server asks of it at once). Until
// a report of drawing says it has, where the picture would be, no picture of it is handed on.
class X11Capturer final : public Capturer {
public:
    explicit X11Capturer(const Connection& connection);
    // Ends every redirect it took; holds still kept elsewhere let go of nothing after this.
    ~X11Capturer() override;
    X11Capturer(const X11Capturer&) = delete;
    X11Capturer& operator=(const X11Capturer&) = delete;

    std::optional<QString> withheld() const override;
    QList<Display> displays() const override;
    Result<QImage, CaptureFailure> shootWindow(quint32 id, const QRect& rect) override;
    Result<QImage, CaptureFailure> shootScreen(const QRect& rect) override;
    std::unique_ptr<CaptureHold> holdWindow(quint32 id) override;
    std::unique_ptr<CaptureHold> holdScreen() override;
    std::unique_ptr<Damage> followWindow(quint32 id) override;
    std::unique_ptr<Damage> followScreen(const QRect& rect) override;

    bool usesSharedMemory() const { return reader_.usesSharedMemory(); }

    // How long one picture of a window or screen nobody holds waits for the windows it needs to draw
    // themselves into their new pixmaps; programs do so within a few milliseconds of being asked.
    static constexpr int firstDrawingWaitMs = 1000;

    struct Shared;

private:
    // A child of the root window, bottom to top in the order the server stacks them.
    struct TopLevel {
        xcb_window_t id = 0;
        // Border included: a window's pixmap holds its border too.
        QRect outer;
        int border = 0;
        uint8_t depth = 0;
        bool drawn = false;
        bool ours = false;
    };

    // Every child of the root; `ours` set for this program's own unmanaged windows.
    std::vector<TopLevel> topLevels() const;
    // Marks the drawn windows over `rect` that hold one of this program's windows.
    void findOursInside(std::vector<TopLevel>& tops, const QRect& rect) const;
    // What the screen shows inside `box` without this program's windows.
    Result<QImage, CaptureFailure> without(const QRect& box, const std::vector<TopLevel>& tops);
    // The root window's own background inside `box`.
    Result<QImage, CaptureFailure> rootBackground(const QRect& box);
    Result<QImage, int> readPixmapOf(xcb_window_t window, const QRect& rect, uint8_t depth);
    CaptureFailure failedWith(int errorCode) const;

    // Redirects `window`, noting it as not yet drawn when it had no pixmap of its own before. False
    // when the window is gone.
    bool redirect(xcb_window_t window);
    void unredirect(xcb_window_t window);
    // Redirects every child of the root, noting those without a pixmap of their own before.
    void redirectChildren(const std::vector<TopLevel>& tops);
    void unredirectChildren();
    // Whether `rect` (the window's own coordinates) of `window` has been drawn since its pixmap was
    // made; one round trip while it is in doubt, none after.
    bool drawn(xcb_window_t window, const QRect& rect);
    // The parts of `box` that the windows other than ours show, each in its window's coordinates.
    bool childrenDrawn(const QRect& box, const std::vector<TopLevel>& tops);
    // Asks `ready` until it says yes or firstDrawingWaitMs has passed.
    bool waitUntil(const std::function<bool()>& ready);
    void forget(xcb_window_t window);
    void release(xcb_window_t window);
    void releaseScreen();

    const Connection& connection_;
    ImageReader reader_;
    DamageReports damage_;
    bool composite_ = false;
    bool monitors_ = false;
    std::shared_ptr<Shared> shared_;
    int listener_ = 0;
    // The windows held, each with the number of its holds: each is redirected once, for them all.
    std::unordered_map<xcb_window_t, int> held_;
    int screenHolds_ = 0;
    // The root's children are redirected.
    bool children_ = false;
    // Windows redirected afresh whose pixmap is not yet all drawn: the damage that reports drawing
    // into it since, and what is yet to be drawn.
    struct Undrawn {
        uint32_t damage = 0;
        QRegion left;
    };
    std::unordered_map<xcb_window_t, Undrawn> undrawn_;
    // Where the server puts what was drawn, while it is read; made when first needed.
    uint32_t scratch_ = 0;
};

} // namespace tovanel::x11
