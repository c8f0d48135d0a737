#include "platform/x11/x11_front_window.h"

#include "platform/x11/x11_reply.h"

namespace tovanel::x11 {

namespace {

// _NET_ACTIVE_WINDOW's source indication for a pager: window managers honour it without their
// focus-stealing checks, which is right for a request made on the user's behalf.
constexpr uint32_t pagerSource = 2;

} // namespace

X11FrontWindow::X11FrontWindow(const Connection& connection, const X11Windows& windows)
    : connection_(connection)
    , windows_(windows)
{
}

quint32 X11FrontWindow::activeId() const
{
    xcb_connection_t* c = connection_.raw();
    auto active = owned(xcb_get_property_reply(c,
        xcb_get_property(
            c, 0, connection_.root(), connection_.ewmh()->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    return cardinal(active.get()).value_or(0);
}

std::optional<WindowInfo> X11FrontWindow::window() const
{
    xcb_connection_t* c = connection_.raw();
    xcb_ewmh_connection_t* ewmh = connection_.ewmh();
    const uint32_t activeId = this->activeId();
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

void X11FrontWindow::activate(quint32 id)
{
    xcb_connection_t* c = connection_.raw();
    xcb_ewmh_connection_t* ewmh = connection_.ewmh();
    const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(c, id);
    const xcb_get_property_cookie_t wmCookie = xcb_ewmh_get_supporting_wm_check(ewmh, connection_.root());
    auto attributes = owned(xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    xcb_window_t wm = XCB_NONE;
    const bool managed
        = xcb_ewmh_get_supporting_wm_check_reply(ewmh, wmCookie, &wm, nullptr) != 0 && wm != XCB_NONE;
    if (!attributes)
        return;

    // A minimised window is unmapped; mapping it again asks the window manager to restore it, for
    // those that do not restore a window on activation alone.
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        xcb_map_window(c, id);
    if (managed) {
        xcb_ewmh_request_change_active_window(ewmh, connection_.screenNumber(), id,
            xcb_ewmh_client_source_type_t(pagerSource), XCB_CURRENT_TIME, XCB_NONE);
    } else {
        const uint32_t above[] = { XCB_STACK_MODE_ABOVE };
        xcb_configure_window(c, id, XCB_CONFIG_WINDOW_STACK_MODE, above);
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, id, XCB_CURRENT_TIME);
    }
    xcb_flush(c);
}

QList<Stacked> X11FrontWindow::stacked() const
{
    QList<Stacked> order;
    for (const Client& client : windows_.clients()) {
        if (!client.info.isOnScreen)
            continue;
        order.append({ client.info.id, client.outer, client.ours, client.lookThrough });
    }
    return order;
}

FrontOver X11FrontWindow::over(const QPointF& at, const WindowInfo& target) const
{
    // Menus, tooltips and our own area outlines bypass the window manager (override-redirect), so
    // they are not in its stacking list at all: the test looks through them by reading only it.
    return FrontWindow::overIn(stacked(), at, target.id);
}

} // namespace tovanel::x11
