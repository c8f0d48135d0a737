#include "platform/x11/x11_windows.h"

#include "platform/x11/x11_reply.h"

#include <QFile>

#include <algorithm>

namespace tovanel::x11 {

namespace {

// Titles are read up to 4096 bytes (counted in 32-bit units): a title is shown in one line of a list.
constexpr uint32_t titleLongs = 1024;

constexpr double smallestSide = 40;

QString commandName(qint32 pid)
{
    if (pid <= 0)
        return {};
    QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// What is asked of one window; the answers are read in `readClient`.
struct Asked {
    xcb_window_t id;
    xcb_get_property_cookie_t netName;
    xcb_get_property_cookie_t name;
    xcb_get_property_cookie_t pid;
    xcb_get_property_cookie_t wmClass;
    xcb_get_property_cookie_t state;
    xcb_get_property_cookie_t type;
    xcb_get_property_cookie_t opacity;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
};

Asked ask(const Connection& connection, xcb_window_t id)
{
    xcb_connection_t* c = connection.raw();
    xcb_ewmh_connection_t* ewmh = connection.ewmh();
    return {
        id,
        xcb_get_property(c, 0, id, ewmh->_NET_WM_NAME, ewmh->UTF8_STRING, 0, titleLongs),
        xcb_get_property(c, 0, id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, titleLongs),
        xcb_get_property(c, 0, id, ewmh->_NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1),
        xcb_get_property(c, 0, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
        xcb_get_property(c, 0, id, ewmh->_NET_WM_STATE, XCB_ATOM_ATOM, 0, 64),
        xcb_get_property(c, 0, id, ewmh->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 0, 64),
        xcb_get_property(c, 0, id, connection.opacityAtom(), XCB_ATOM_CARDINAL, 0, 1),
        xcb_get_window_attributes(c, id),
        xcb_get_geometry(c, id),
        xcb_translate_coordinates(c, id, connection.root(), 0, 0),
    };
}

// Reads every answer, even for a window already known to be gone, so none is left queued.
std::optional<Client> readClient(const Connection& connection, const Asked& k)
{
    xcb_connection_t* c = connection.raw();
    xcb_ewmh_connection_t* ewmh = connection.ewmh();
    auto netName = owned(xcb_get_property_reply(c, k.netName, nullptr));
    auto name = owned(xcb_get_property_reply(c, k.name, nullptr));
    auto pid = owned(xcb_get_property_reply(c, k.pid, nullptr));
    auto wmClass = owned(xcb_get_property_reply(c, k.wmClass, nullptr));
    auto state = owned(xcb_get_property_reply(c, k.state, nullptr));
    auto type = owned(xcb_get_property_reply(c, k.type, nullptr));
    auto opacity = owned(xcb_get_property_reply(c, k.opacity, nullptr));
    auto attributes = owned(xcb_get_window_attributes_reply(c, k.attributes, nullptr));
    auto geometry = owned(xcb_get_geometry_reply(c, k.geometry, nullptr));
    auto origin = owned(xcb_translate_coordinates_reply(c, k.origin, nullptr));
    // A window that closed since the list was read has no geometry: leave it out.
    if (!attributes || !geometry || !origin)
        return std::nullopt;

    Client client;
    WindowInfo& info = client.info;
    info.id = k.id;
    info.pid = qint32(cardinal(pid.get()).value_or(0));
    client.ours = info.pid != 0 && info.pid == connection.ownPid();
    if (std::optional<std::pair<QString, QString>> names = windowClass(wmClass.get());
        names && !names->second.isEmpty())
        info.bundleID = names->second;
    info.appName = info.bundleID ? *info.bundleID : commandName(info.pid);
    info.title = text(netName.get(), ewmh->UTF8_STRING)
                     .value_or(text(name.get(), ewmh->UTF8_STRING).value_or(QString()));
    info.frame = QRectF(origin->dst_x, origin->dst_y, geometry->width, geometry->height);

    bool hidden = false;
    for (const uint32_t atom : cardinals(state.get()))
        hidden = hidden || atom == ewmh->_NET_WM_STATE_HIDDEN;
    info.isOnScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE && !hidden;

    // The desktop and panels are part of the desktop, not windows of a program.
    bool desktopPart = false;
    for (const uint32_t atom : cardinals(type.get()))
        desktopPart = desktopPart || atom == ewmh->_NET_WM_WINDOW_TYPE_DESKTOP
            || atom == ewmh->_NET_WM_WINDOW_TYPE_DOCK;
    const std::optional<uint32_t> alpha = cardinal(opacity.get());
    client.listable = !desktopPart && info.frame.width() >= smallestSide
        && info.frame.height() >= smallestSide && (!alpha || *alpha > 0);
    return client;
}

} // namespace

X11Windows::X11Windows(const Connection& connection)
    : connection_(connection)
{
}

QList<WindowInfo> X11Windows::list(WindowListing which) const
{
    QList<WindowInfo> windows;
    for (const Client& client : clients()) {
        if (client.ours || !client.listable)
            continue;
        if (which == WindowListing::onScreen && !client.info.isOnScreen)
            continue;
        windows.append(client.info);
    }
    return windows;
}

std::optional<WindowMatch> X11Windows::match(const WindowRef& ref) const
{
    // The engine keeps the number of the window it last took, so a reference nearly always names
    // a window that is still listed: read that one window before reading every window.
    if (ref.windowID) {
        const std::vector<Client> one = clients(*ref.windowID);
        if (!one.empty() && !one.front().ours && one.front().listable)
            return WindowMatch { one.front().info, WindowMatch::How::number };
    }
    return Windows::match(ref);
}

std::vector<Client> X11Windows::clients(std::optional<xcb_window_t> only) const
{
    xcb_connection_t* c = connection_.raw();
    connection_.drain();
    const xcb_get_property_cookie_t stackingCookie = xcb_get_property(c, 0, connection_.root(),
        connection_.ewmh()->_NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW, 0, 1u << 16);
    // One window is asked about together with the list: a single round trip.
    std::optional<Asked> early;
    if (only)
        early = ask(connection_, *only);

    auto stacking = owned(xcb_get_property_reply(c, stackingCookie, nullptr));
    std::vector<uint32_t> ids = cardinals(stacking.get());
    // The stacking list runs bottom to top; callers want the front-most first.
    std::reverse(ids.begin(), ids.end());

    std::vector<Client> clients;
    if (early) {
        std::optional<Client> client = readClient(connection_, *early);
        if (client && std::find(ids.begin(), ids.end(), *only) != ids.end())
            clients.push_back(std::move(*client));
        return clients;
    }

    std::vector<Asked> asked;
    asked.reserve(ids.size());
    for (const xcb_window_t id : ids)
        asked.push_back(ask(connection_, id));
    clients.reserve(ids.size());
    for (const Asked& k : asked) {
        if (std::optional<Client> client = readClient(connection_, k))
            clients.push_back(std::move(*client));
    }
    return clients;
}

} // namespace tovanel::x11
