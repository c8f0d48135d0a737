#pragma once

#include "platform/windows.h"
#include "platform/x11/x11_connection.h"

#include <QList>

#include <optional>
#include <vector>

namespace tovanel::x11 {

// One managed client window as read from the server, before the list's filters.
struct Client {
    WindowInfo info;
    // Owned by this process.
    bool ours = false;
    // Passes the list's tests: a normal window (not the desktop or a panel), at least 40 by 40,
    // not fully transparent.
    bool listable = false;
};

// The window list from the window manager's stacking list (_NET_CLIENT_LIST_STACKING). Every
// property of every window is asked for before any answer is read, so a list costs two round
// trips however many windows there are.
class X11Windows final : public Windows {
public:
    explicit X11Windows(const Connection& connection);

    QList<WindowInfo> list(WindowListing which) const override;
    std::optional<WindowMatch> match(const WindowRef& ref) const override;

    // Every managed client, this program's own included, front-most first; or only the one given.
    std::vector<Client> clients(std::optional<xcb_window_t> only = std::nullopt) const;

private:
    const Connection& connection_;
};

} // namespace tovanel::x11
