#pragma once

#include "platform/front_window.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_windows.h"

namespace tovanel::x11 {

// The window in use from the window manager's _NET_ACTIVE_WINDOW.
class X11FrontWindow final : public FrontWindow {
public:
    X11FrontWindow(const Connection& connection, const Windows& windows);

    std::optional<WindowInfo> window() const override;

private:
    const Connection& connection_;
    const Windows& windows_;
};

} // namespace tovanel::x11
