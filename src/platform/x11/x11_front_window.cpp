#include "platform/x11/x11_front_window.h"

#include "platform/x11/x11_reply.h"

namespace tovanel::x11 {

X11FrontWindow::X11FrontWindow(const Connection& connection, const Windows& windows)
    : connection_(connection)
    , windows_(windows)
{
}

std::optional<WindowInfo> X11FrontWindow::window() const
{
    xcb_connection_t* c = connection_.raw();
    xcb_ewmh_connection_t* ewmh = connection_.ewmh();
    auto active = owned(xcb_get_property_reply(c,
        xcb_get_property(c, 0, connection_.root(), ewmh->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    const uint32_t activeId = cardinal(active.get()).value_or(0);
    if (activeId == 0)
        return std::nullopt;
    auto pid = owned(xcb_get_property_reply(
        c, xcb_get_property(c, 0, activeId, ewmh->_NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    const qint32 activePid = qint32(cardinal(pid.get()).value_or(0));
    if (activePid != 0 && activePid == connection_.ownPid())
        return std::nullopt;
    return FrontWindow::choose(
        activeId, activePid, connection_.ownPid(), windows_.list(WindowListing::onScreen));
}

} // namespace tovanel::x11
