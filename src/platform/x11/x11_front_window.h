#pragma once

#include "platform/front_window.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_windows.h"

#include <span>
#include <vector>

namespace tovanel::x11 {

// The window in use from the window manager's _NET_ACTIVE_WINDOW and where keys go from the X input
// focus; windows brought forward through _NET_ACTIVE_WINDOW requests; the covering test over the
// window manager's stacking order.
class X11FrontWindow final : public FrontWindow {
public:
    X11FrontWindow(const Connection& connection, const X11Windows& windows);

    std::optional<WindowInfo> window() const override;
    bool hasFocus(const WindowInfo& window) const override;
    void activate(quint32 id) override;
    FrontOver over(const QPointF& at, const WindowInfo& target) const override;

    // The windows above the target that meet the area (global coordinates), front-most first and
    // read as the covering test reads them, then the target itself; nothing when the window manager
    // does not list the target.
    QList<Stacked> above(quint32 target, const QRectF& area) const;
    // Where the window's own top left corner is, global coordinates; nothing when it cannot be read.
    std::optional<QPoint> origin(quint32 window) const;

protected:
    quint32 activeId() const override;

private:
    // The managed windows, front-most first.
    std::vector<xcb_window_t> stacking() const;

    struct Placed {
        xcb_window_t id;
        // The whole window with its decorations, global coordinates.
        QRectF bounds;
    };
    // Where the windows are; those that could not be read are left out.
    std::vector<Placed> placed(std::span<const xcb_window_t> ids) const;
    // The covering test's view of the windows that are on screen, in the same order.
    QList<Stacked> kinds(const std::vector<Placed>& windows) const;

    const Connection& connection_;
    const X11Windows& windows_;
};

} // namespace tovanel::x11
