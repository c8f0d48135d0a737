#include "platform/x11/x11_front_window.h"

#include "platform/x11/x11_reply.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <span>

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

std::vector<xcb_window_t> X11FrontWindow::stacking() const
{
    xcb_connection_t* c = connection_.raw();
    auto reply = owned(xcb_get_property_reply(c,
        xcb_get_property(c, 0, connection_.root(), connection_.ewmh()->_NET_CLIENT_LIST_STACKING,
            XCB_ATOM_WINDOW, 0, 1u << 16),
        nullptr));
    std::vector<uint32_t> ids = cardinals(reply.get());
    // The stacking list runs bottom to top.
    std::reverse(ids.begin(), ids.end());
    return ids;
}

// Every step of acting asks for the window in use, so it reads as little as it can: the windows in
// front of the active one are asked only for their process, and only the candidates are read in
// full, front to back, until one is a listed window on screen. The answer is FrontWindow::choose's.
std::optional<WindowInfo> X11FrontWindow::window() const
{
    xcb_connection_t* c = connection_.raw();
    xcb_ewmh_connection_t* ewmh = connection_.ewmh();
    connection_.drain();
    const uint32_t activeId = this->activeId();
    if (activeId == 0)
        return std::nullopt;
    const std::vector<xcb_window_t> order = stacking();

    // Processes of the windows down to the active one (or of all, when it is not in the list).
    const auto activeAt = std::find(order.begin(), order.end(), activeId);
    std::vector<xcb_window_t> asked(order.begin(), activeAt == order.end() ? order.end() : activeAt);
    asked.push_back(activeId);
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(asked.size());
    for (const xcb_window_t id : asked)
        cookies.push_back(xcb_get_property(c, 0, id, ewmh->_NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1));
    std::vector<qint32> pids;
    pids.reserve(asked.size());
    for (const auto cookie : cookies) {
        auto pid = owned(xcb_get_property_reply(c, cookie, nullptr));
        pids.push_back(qint32(cardinal(pid.get()).value_or(0)));
    }
    const qint32 activePid = pids.back();
    if (connection_.ours(activePid))
        return std::nullopt;

    auto candidate = [&](xcb_window_t id) -> std::optional<WindowInfo> {
        const std::vector<Client> one = windows_.clients(id);
        if (one.empty() || one.front().ours || !one.front().listable || !one.front().info.isOnScreen)
            return std::nullopt;
        return one.front().info;
    };
    // A program that does not name its process is known only by its active window.
    if (activePid == 0)
        return candidate(activeId);
    for (size_t i = 0; i + 1 < asked.size(); ++i) {
        if (pids[i] == activePid) {
            if (std::optional<WindowInfo> found = candidate(asked[i]))
                return found;
        }
    }
    if (activeAt == order.end())
        return std::nullopt;
    if (std::optional<WindowInfo> found = candidate(activeId))
        return found;
    // The active window itself is not a listed window on screen: one of its program's behind it may be.
    QList<WindowInfo> rest;
    for (const Client& client : windows_.clients()) {
        if (!client.ours && client.listable && client.info.isOnScreen)
            rest.append(client.info);
    }
    return FrontWindow::choose(activeId, activePid, connection_.ownPid(), rest);
}

// The focus may be on the window itself or, in toolkits that keep a focus window of their own, on a
// child of it: the way up from the focus to the root decides. PointerRoot (the focus follows the
// pointer) and None name no window, so keys would go to none for sure. The window must still be the
// one that was listed: a window remade under its number is another.
bool X11FrontWindow::hasFocus(const WindowInfo& info) const
{
    const xcb_window_t window = info.id;
    xcb_connection_t* c = connection_.raw();
    auto focus = owned(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus)
        return false;
    constexpr xcb_window_t pointerRoot = 1;
    xcb_window_t at = focus->focus;
    // Deeper than any toolkit nests windows; a broken tree must not keep this asking.
    for (int depth = 0; depth < 64; ++depth) {
        if (at == XCB_NONE || at == pointerRoot || at == connection_.root())
            return false;
        if (at == window)
            return windows_.alive(info);
        auto tree = owned(xcb_query_tree_reply(c, xcb_query_tree(c, at), nullptr));
        if (!tree)
            return false;
        at = tree->parent;
    }
    return false;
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

std::vector<X11FrontWindow::Placed> X11FrontWindow::placed(std::span<const xcb_window_t> ids) const
{
    xcb_connection_t* c = connection_.raw();
    xcb_ewmh_connection_t* ewmh = connection_.ewmh();
    struct Where {
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_property_cookie_t extents;
    };
    std::vector<Where> where;
    where.reserve(ids.size());
    for (const xcb_window_t id : ids) {
        where.push_back({ xcb_get_geometry(c, id), xcb_translate_coordinates(c, id, connection_.root(), 0, 0),
            xcb_get_property(c, 0, id, ewmh->_NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 0, 4) });
    }
    std::vector<Placed> result;
    result.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        auto geometry = owned(xcb_get_geometry_reply(c, where[i].geometry, nullptr));
        auto origin = owned(xcb_translate_coordinates_reply(c, where[i].origin, nullptr));
        auto extents = owned(xcb_get_property_reply(c, where[i].extents, nullptr));
        if (!geometry || !origin)
            continue;
        QRectF bounds(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        // _NET_FRAME_EXTENTS: left, right, top, bottom. A title bar over the point covers it too.
        const std::vector<uint32_t> frame = cardinals(extents.get());
        if (frame.size() == 4)
            bounds.adjust(-double(frame[0]), -double(frame[2]), double(frame[1]), double(frame[3]));
        result.push_back({ ids[i], bounds });
    }
    return result;
}

QList<Stacked> X11FrontWindow::kinds(const std::vector<Placed>& windows) const
{
    xcb_connection_t* c = connection_.raw();
    xcb_ewmh_connection_t* ewmh = connection_.ewmh();
    struct Kind {
        xcb_get_property_cookie_t pid;
        xcb_get_property_cookie_t type;
        xcb_get_property_cookie_t state;
        xcb_get_property_cookie_t opacity;
        xcb_get_window_attributes_cookie_t attributes;
    };
    std::vector<Kind> kinds;
    kinds.reserve(windows.size());
    for (const Placed& w : windows) {
        kinds.push_back({ xcb_get_property(c, 0, w.id, ewmh->_NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1),
            xcb_get_property(c, 0, w.id, ewmh->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 0, 64),
            xcb_get_property(c, 0, w.id, ewmh->_NET_WM_STATE, XCB_ATOM_ATOM, 0, 64),
            xcb_get_property(c, 0, w.id, connection_.opacityAtom(), XCB_ATOM_CARDINAL, 0, 1),
            xcb_get_window_attributes(c, w.id) });
    }
    QList<Stacked> stacked;
    for (size_t i = 0; i < windows.size(); ++i) {
        auto pid = owned(xcb_get_property_reply(c, kinds[i].pid, nullptr));
        auto type = owned(xcb_get_property_reply(c, kinds[i].type, nullptr));
        auto state = owned(xcb_get_property_reply(c, kinds[i].state, nullptr));
        auto opacity = owned(xcb_get_property_reply(c, kinds[i].opacity, nullptr));
        auto attributes = owned(xcb_get_window_attributes_reply(c, kinds[i].attributes, nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        bool lookThrough = false;
        bool shaded = false;
        for (const uint32_t atom : cardinals(state.get())) {
            lookThrough = lookThrough || atom == ewmh->_NET_WM_STATE_HIDDEN;
            shaded = shaded || atom == ewmh->_NET_WM_STATE_SHADED;
        }
        for (const uint32_t atom : cardinals(type.get()))
            lookThrough = lookThrough || atom == ewmh->_NET_WM_WINDOW_TYPE_DESKTOP
                || atom == ewmh->_NET_WM_WINDOW_TYPE_DOCK || atom == ewmh->_NET_WM_WINDOW_TYPE_NOTIFICATION
                || atom == ewmh->_NET_WM_WINDOW_TYPE_TOOLTIP || atom == ewmh->_NET_WM_WINDOW_TYPE_POPUP_MENU
                || atom == ewmh->_NET_WM_WINDOW_TYPE_DROPDOWN_MENU || atom == ewmh->_NET_WM_WINDOW_TYPE_COMBO
                || atom == ewmh->_NET_WM_WINDOW_TYPE_DND;
        const std::optional<uint32_t> alpha = cardinal(opacity.get());
        lookThrough = lookThrough || (alpha && *alpha == 0);
        const qint32 owner = qint32(cardinal(pid.get()).value_or(0));
        stacked.append({ windows[i].id, windows[i].bounds, connection_.ours(owner), lookThrough, shaded });
    }
    return stacked;
}

namespace {

// How deep windows may nest under the root before a click reaches its window; real programs nest a
// few levels, and a deeper answer is taken as unsure.
constexpr int deepestWindow = 32;

} // namespace

// The server's own answer, not a guess from the window manager's list: from the root down, the
// window that would receive a click there is the uppermost mapped child that holds the point and
// takes input there. Every window counts, whatever the window manager makes of it or whether it
// lists it at all: another program's override-redirect menu, popup or lock screen, a dock or panel,
// a fully transparent window all take the click. Only a window that lets clicks through (an empty
// input shape, as this program's area outlines have) is passed, as the click passes it. The point is
// rounded as the click is posted, so the test and the click meet the same pixel. Usually two round
// trips: the target's frame, then the target.
FrontOver X11FrontWindow::over(const QPointF& at, const WindowInfo& target) const
{
    xcb_connection_t* c = connection_.raw();
    const xcb_window_t root = connection_.root();
    connection_.drain();
    const auto coordinate
        = [](double v) { return int16_t(std::clamp<long>(std::lround(v), INT16_MIN, INT16_MAX)); };
    const int16_t x = coordinate(at.x());
    const int16_t y = coordinate(at.y());

    std::vector<xcb_window_t> path;
    xcb_window_t inside = root;
    for (int depth = 0;; ++depth) {
        if (depth == deepestWindow)
            return FrontOver::covered;
        auto step = owned(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, root, inside, x, y), nullptr));
        // A window that closed meanwhile leaves nothing sure.
        if (!step)
            return FrontOver::covered;
        if (step->child == XCB_NONE)
            break;
        // Under its number, only the very window that was found: one destroyed since may have
        // handed its number to another program's window.
        if (step->child == target.id)
            return windows_.alive(target) ? FrontOver::clear : FrontOver::covered;
        path.push_back(step->child);
        inside = step->child;
    }

    // Not the target: one of this program's windows on the way (a frame's client names the
    // process, the frame does not) stops acting with its own reason.
    std::vector<xcb_get_property_cookie_t> pids;
    pids.reserve(path.size());
    for (const xcb_window_t window : path)
        pids.push_back(
            xcb_get_property(c, 0, window, connection_.ewmh()->_NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1));
    bool ours = false;
    for (const xcb_get_property_cookie_t cookie : pids) {
        auto pid = owned(xcb_get_property_reply(c, cookie, nullptr));
        const qint32 owner = qint32(cardinal(pid.get()).value_or(0));
        ours = ours || connection_.ours(owner);
    }
    return ours ? FrontOver::ours : FrontOver::covered;
}

// Asked again only when the windows change, but every window above the target may be in the way,
// so all of them are read; what kind of window it is only for those that meet the area.
QList<Stacked> X11FrontWindow::above(quint32 target, const QRectF& area) const
{
    connection_.drain();
    const std::vector<xcb_window_t> order = stacking();
    const auto at = std::find(order.begin(), order.end(), target);
    if (at == order.end())
        return {};
    std::vector<Placed> meeting = placed(std::span(order.begin(), at));
    std::erase_if(meeting, [&area](const Placed& w) { return !w.bounds.intersects(area); });
    QList<Stacked> stacked = kinds(meeting);
    stacked.append({ target, area, false, false });
    return stacked;
}

std::optional<QPoint> X11FrontWindow::origin(quint32 window) const
{
    xcb_connection_t* c = connection_.raw();
    auto origin = owned(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, connection_.root(), 0, 0), nullptr));
    if (!origin)
        return std::nullopt;
    return QPoint(origin->dst_x, origin->dst_y);
}

} // namespace tovanel::x11
