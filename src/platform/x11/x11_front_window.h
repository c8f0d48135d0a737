#pragma once

#include "platform/front_window.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_windows.h"

#include <vector>

namespace tovanel::x11 {

// The window in use from the window manager's _NET_ACTIVE_WINDOW; windows brought forward through
// _NET_ACTIVE_WINDOW requests; the covering test over the window manager's stacking order.
class X11FrontWindow final : public FrontWindow {
public:
    X11FrontWindow(const Connection& connection, const X11Windows& windows);

    std::optional<WindowInfo> window() const override;
    void activate(quint32 id) override;
    FrontOver over(const QPointF& at, const WindowInfo& target) const override;

protected:
    quint32 activeId() const override;

private:
    // The managed windows, front-most first.
    std::vector<xcb_window_t> stacking() const;

    const Connection& connection_;
    const X11Windows& windows_;
};

} // namespace tovanel::x11
