#pragma once

#include "platform/capturer.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_damage.h"
#include "platform/x11/x11_image.h"

#include <xcb/xcb.h>

#include <vector>

namespace tovanel::x11 {

// Pictures through the Composite extension, which keeps a redirected window's content in a pixmap
// of its own, whatever covers it.
//
// On creation it redirects every top-level window (automatically: the server still draws the
// screen, so nothing changes for the user), and every window created later is redirected from
// birth. That keeps, for every window of every program, what it shows, so a screen picture can be
// put together without this program's windows. It must therefore be made before this program shows
// any window. A window that is shot is also redirected on its own, which gives its own content
// without the window manager's frame.
class X11Capturer final : public Capturer {
public:
    explicit X11Capturer(const Connection& connection);

    std::optional<QString> withheld() const override;
    QList<Display> displays() const override;
    Result<QImage, CaptureFailure> shootWindow(quint32 id, const QRect& rect) override;
    Result<QImage, CaptureFailure> shootScreen(const QRect& rect) override;
    std::unique_ptr<Damage> followWindow(quint32 id) override;
    std::unique_ptr<Damage> followScreen(const QRect& rect) override;

    bool usesSharedMemory() const { return reader_.usesSharedMemory(); }

private:
    // A child of the root window, bottom to top in the order the server stacks them.
    struct TopLevel {
        xcb_window_t id = 0;
        // Border included: a window's pixmap holds its border too.
        QRect outer;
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

    const Connection& connection_;
    ImageReader reader_;
    DamageReports damage_;
    bool composite_ = false;
    bool monitors_ = false;
};

} // namespace tovanel::x11
