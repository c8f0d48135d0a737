#include "platform/x11/x11_windows.h"

#include "platform/x11/x11_reply.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <unordered_set>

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

// The properties asked of one window; the answers are read in `readProperties`.
struct AskedProperties {
    xcb_get_property_cookie_t netName;
    xcb_get_property_cookie_t name;
    xcb_get_property_cookie_t pid;
    xcb_get_property_cookie_t wmClass;
    xcb_get_property_cookie_t state;
    xcb_get_property_cookie_t type;
    xcb_get_property_cookie_t opacity;
};

// Where one window is and whether it shows; the answers are read in `readPlace`.
struct AskedPlace {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
};

// What a window's properties say; a window that has none of them (or is gone) says nothing.
struct Properties {
    qint32 pid = 0;
    std::optional<QString> bundleID;
    QString appName;
    QString title;
    bool hidden = false;
    // The desktop and panels are part of the desktop, not windows of a program.
    bool desktopPart = false;
    std::optional<uint32_t> alpha;
};

struct Place {
    QRectF frame;
    bool viewable = false;
};

AskedProperties askProperties(const Connection& connection, xcb_window_t id)
{
    xcb_connection_t* c = connection.raw();
    xcb_ewmh_connection_t* ewmh = connection.ewmh();
    return {
        xcb_get_property(c, 0, id, ewmh->_NET_WM_NAME, ewmh->UTF8_STRING, 0, titleLongs),
        xcb_get_property(c, 0, id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, titleLongs),
        xcb_get_property(c, 0, id, ewmh->_NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1),
        xcb_get_property(c, 0, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
        xcb_get_property(c, 0, id, ewmh->_NET_WM_STATE, XCB_ATOM_ATOM, 0, 64),
        xcb_get_property(c, 0, id, ewmh->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 0, 64),
        xcb_get_property(c, 0, id, connection.opacityAtom(), XCB_ATOM_CARDINAL, 0, 1),
    };
}

AskedPlace askPlace(const Connection& connection, xcb_window_t id)
{
    xcb_connection_t* c = connection.raw();
    return {
        xcb_get_window_attributes(c, id),
        xcb_get_geometry(c, id),
        xcb_translate_coordinates(c, id, connection.root(), 0, 0),
    };
}

// Whether a property is one that `readProperties` reads.
bool readsProperty(const Connection& connection, xcb_atom_t atom)
{
    xcb_ewmh_connection_t* ewmh = connection.ewmh();
    return atom == ewmh->_NET_WM_NAME || atom == XCB_ATOM_WM_NAME || atom == ewmh->_NET_WM_PID
        || atom == XCB_ATOM_WM_CLASS || atom == ewmh->_NET_WM_STATE || atom == ewmh->_NET_WM_WINDOW_TYPE
        || atom == connection.opacityAtom();
}

Properties readProperties(const Connection& connection, const AskedProperties& k)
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

    Properties read;
    read.pid = qint32(cardinal(pid.get()).value_or(0));
    if (std::optional<std::pair<QString, QString>> names = windowClass(wmClass.get());
        names && !names->second.isEmpty())
        read.bundleID = names->second;
    read.appName = read.bundleID ? *read.bundleID : commandName(read.pid);
    read.title = text(netName.get(), ewmh->UTF8_STRING)
                     .value_or(text(name.get(), ewmh->UTF8_STRING).value_or(QString()));
    for (const uint32_t atom : cardinals(state.get()))
        read.hidden = read.hidden || atom == ewmh->_NET_WM_STATE_HIDDEN;
    for (const uint32_t atom : cardinals(type.get()))
        read.desktopPart = read.desktopPart || atom == ewmh->_NET_WM_WINDOW_TYPE_DESKTOP
            || atom == ewmh->_NET_WM_WINDOW_TYPE_DOCK;
    read.alpha = cardinal(opacity.get());
    return read;
}

// Nothing for a window that closed since it was asked about.
std::optional<Place> readPlace(const Connection& connection, const AskedPlace& k)
{
    xcb_connection_t* c = connection.raw();
    auto attributes = owned(xcb_get_window_attributes_reply(c, k.attributes, nullptr));
    auto geometry = owned(xcb_get_geometry_reply(c, k.geometry, nullptr));
    auto origin = owned(xcb_translate_coordinates_reply(c, k.origin, nullptr));
    if (!attributes || !geometry || !origin)
        return std::nullopt;
    return Place { QRectF(origin->dst_x, origin->dst_y, geometry->width, geometry->height),
        attributes->map_state == XCB_MAP_STATE_VIEWABLE };
}

Client clientOf(const Connection& connection, xcb_window_t id, const Properties& read, const Place& place)
{
    Client client;
    WindowInfo& info = client.info;
    info.id = id;
    info.pid = read.pid;
    client.ours = connection.ours(info.pid);
    info.bundleID = read.bundleID;
    info.appName = read.appName;
    info.title = read.title;
    info.frame = place.frame;
    info.isOnScreen = place.viewable && !read.hidden;
    client.listable = !read.desktopPart && info.frame.width() >= smallestSide
        && info.frame.height() >= smallestSide && (!read.alpha || *read.alpha > 0);
    return client;
}

// Every answer is read, even for a window already known to be gone, so none is left queued.
std::optional<Client> readClient(
    const Connection& connection, xcb_window_t id, const AskedProperties& properties, const AskedPlace& place)
{
    const Properties read = readProperties(connection, properties);
    const std::optional<Place> where = readPlace(connection, place);
    if (!where)
        return std::nullopt;
    return clientOf(connection, id, read, *where);
}

// Marks of windows' lives, never given twice in the process, so that no two windows ever share one
// (see WindowInfo::life).
quint64 newLife()
{
    static std::atomic<quint64> last { 0 };
    return ++last;
}

std::vector<uint32_t> frontToBack(const xcb_get_property_reply_t* stacking)
{
    std::vector<uint32_t> ids = cardinals(stacking);
    // The stacking list runs bottom to top; callers want the front-most first.
    std::reverse(ids.begin(), ids.end());
    return ids;
}

} // namespace

struct X11Windows::Kept {
    struct Entry {
        Properties properties;
        // Nothing while the window could not be read.
        std::optional<Place> place;
        bool propertiesDue = true;
        bool placeDue = true;
    };

    std::unordered_map<xcb_window_t, Entry> entries;
    // The life of every window seen that has not been destroyed since, also of those the window
    // manager no longer lists (a window a program hid may come back, and is still the same window).
    // Forgotten only when the window is destroyed, so a later window given the same number gets
    // a life of its own.
    std::unordered_map<xcb_window_t, quint64> lives;
    // The stacking list as last read, front-most first.
    std::vector<xcb_window_t> order;
    // The window manager has written a new stacking list since it was read.
    bool orderDue = true;
    // Something among the root's children moved, was mapped or unmapped, which may have moved or
    // hidden any client inside it.
    bool placesDue = false;
    bool selected = false;
    int listener = 0;

    // The window is gone: whatever comes under its number is another window, read as new.
    void gone(xcb_window_t window)
    {
        lives.erase(window);
        if (entries.erase(window) > 0)
            orderDue = true;
    }

    void heard(const Connection& connection, const xcb_generic_event_t& event)
    {
        const uint8_t type = event.response_type & 0x7f;
        if (type == 0) {
            // Its events could not be asked for: it was destroyed before, and will not be told of.
            const auto& error = reinterpret_cast<const xcb_generic_error_t&>(event);
            if (error.error_code == XCB_WINDOW && error.major_code == XCB_CHANGE_WINDOW_ATTRIBUTES)
                gone(error.resource_id);
            return;
        }
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (property.window == connection.root()) {
                if (property.atom == connection.ewmh()->_NET_CLIENT_LIST_STACKING)
                    orderDue = true;
                return;
            }
            const auto at = entries.find(property.window);
            if (at != entries.end() && readsProperty(connection, property.atom))
                at->second.propertiesDue = true;
            return;
        }
        // These all begin with the window that was told and the window it is about.
        if (type != XCB_CONFIGURE_NOTIFY && type != XCB_MAP_NOTIFY && type != XCB_UNMAP_NOTIFY
            && type != XCB_REPARENT_NOTIFY && type != XCB_GRAVITY_NOTIFY && type != XCB_DESTROY_NOTIFY)
            return;
        const auto& structure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (type == XCB_DESTROY_NOTIFY) {
            // Its number may come back for a new window, which is read as new.
            gone(structure.window);
            return;
        }
        if (structure.event == connection.root() && structure.window != structure.event) {
            placesDue = true;
            return;
        }
        const auto at = entries.find(structure.window);
        if (at != entries.end())
            at->second.placeDue = true;
    }
};

namespace {

quint64 lifeOf(const X11Windows::Kept& kept, xcb_window_t id)
{
    const auto life = kept.lives.find(id);
    return life != kept.lives.end() ? life->second : 0;
}

// A window as kept, with its life; only for an entry that could be read.
Client keptClient(const Connection& connection, const X11Windows::Kept& kept, xcb_window_t id,
    const X11Windows::Kept::Entry& entry)
{
    Client client = clientOf(connection, id, entry.properties, *entry.place);
    client.info.life = lifeOf(kept, id);
    return client;
}

} // namespace

X11Windows::X11Windows(const Connection& connection)
    : connection_(connection)
    , kept_(std::make_unique<Kept>())
{
    Kept* kept = kept_.get();
    const Connection* c = &connection_;
    kept_->listener
        = connection_.listen([kept, c](const xcb_generic_event_t& event) { kept->heard(*c, event); });
}

X11Windows::~X11Windows()
{
    connection_.unlisten(kept_->listener);
}

QList<WindowInfo> X11Windows::listed(const std::vector<Client>& clients, WindowListing which)
{
    QList<WindowInfo> windows;
    for (const Client& client : clients) {
        if (client.ours || !client.listable)
            continue;
        if (which == WindowListing::onScreen && !client.info.isOnScreen)
            continue;
        windows.append(client.info);
    }
    return windows;
}

QList<WindowInfo> X11Windows::list(WindowListing which) const
{
    refresh();
    return listed(keptClients(), which);
}

std::vector<Client> X11Windows::keptClients() const
{
    std::vector<Client> clients;
    clients.reserve(kept_->order.size());
    for (const xcb_window_t id : kept_->order) {
        const auto at = kept_->entries.find(id);
        if (at != kept_->entries.end() && at->second.place)
            clients.push_back(keptClient(connection_, *kept_, id, at->second));
    }
    return clients;
}

std::optional<WindowMatch> X11Windows::match(const WindowRef& ref) const
{
    refresh();
    // The engine keeps the number of the window it last took, so a reference nearly always names
    // a window that is still listed.
    if (ref.windowID) {
        const auto at = kept_->entries.find(*ref.windowID);
        if (at != kept_->entries.end() && at->second.place
            && std::find(kept_->order.begin(), kept_->order.end(), *ref.windowID) != kept_->order.end()) {
            const Client client = keptClient(connection_, *kept_, at->first, at->second);
            if (!client.ours && client.listable && refersTo(ref, client.info))
                return WindowMatch { client.info, WindowMatch::How::number };
        }
    }
    return matchIn(listed(keptClients(), WindowListing::all), ref);
}

bool X11Windows::alive(const WindowInfo& window) const
{
    // The end of a window is heard whether or not the list is read: only what came in is taken.
    connection_.drain();
    return window.life != 0 && lifeOf(*kept_, window.id) == window.life;
}

void X11Windows::refresh() const
{
    xcb_connection_t* c = connection_.raw();
    Kept& kept = *kept_;
    // Asked before the first read, so that nothing that changes after the read goes untold.
    if (!kept.selected) {
        connection_.select(
            connection_.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
        kept.selected = true;
    }
    // The server sends each change as an event as soon as it makes it: with none heard, what is kept
    // is what it would answer, and nothing need be asked. An unchanged look costs no exchange.
    connection_.drain();
    if (!kept.orderDue && !kept.placesDue
        && std::all_of(kept.entries.begin(), kept.entries.end(),
            [](const auto& entry) { return !entry.second.propertiesDue && !entry.second.placeDue; }))
        return;

    std::vector<uint32_t> ids = kept.order;
    if (kept.orderDue) {
        // Cleared before the read: a list written after it is told by an event read later.
        kept.orderDue = false;
        auto stacking = owned(xcb_get_property_reply(c,
            xcb_get_property(c, 0, connection_.root(), connection_.ewmh()->_NET_CLIENT_LIST_STACKING,
                XCB_ATOM_WINDOW, 0, 1u << 16),
            nullptr));
        connection_.drain();
        ids = frontToBack(stacking.get());
    }

    std::unordered_set<xcb_window_t> listedNow(ids.begin(), ids.end());
    std::erase_if(kept.entries, [&](const auto& entry) { return !listedNow.contains(entry.first); });

    struct Reading {
        xcb_window_t id;
        std::optional<AskedProperties> properties;
        std::optional<AskedPlace> place;
    };
    std::vector<Reading> readings;
    for (const xcb_window_t id : ids) {
        const auto [at, isNew] = kept.entries.try_emplace(id);
        // Events first, then the read: a change after the read is always told, and so is the
        // window's end, which is the end of its life.
        if (isNew) {
            connection_.select(id, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
            kept.lives.try_emplace(id, newLife());
        }
        Kept::Entry& entry = at->second;
        Reading reading { id, std::nullopt, std::nullopt };
        if (entry.propertiesDue)
            reading.properties = askProperties(connection_, id);
        if (entry.placeDue || kept.placesDue)
            reading.place = askPlace(connection_, id);
        // Cleared as the reads go out: what changes after this is told by an event read later.
        entry.propertiesDue = false;
        entry.placeDue = false;
        if (reading.properties || reading.place)
            readings.push_back(reading);
    }
    kept.placesDue = false;
    kept.order.assign(ids.begin(), ids.end());

    std::vector<xcb_window_t> unread;
    for (const Reading& reading : readings) {
        Kept::Entry& entry = kept.entries[reading.id];
        if (reading.properties)
            entry.properties = readProperties(connection_, *reading.properties);
        if (reading.place) {
            entry.place = readPlace(connection_, *reading.place);
            if (!entry.place)
                unread.push_back(reading.id);
        }
    }
    // A window that could not be read is gone, although the window manager still lists it; one
    // listed again under its number is another window, read as new.
    for (const xcb_window_t id : unread)
        kept.gone(id);
    // A window destroyed before an answer was read about its number may have been followed by
    // another under that number, which the answer then tells of: the news of its end came before
    // the answer, and hearing it now drops what was read, to be read again as new.
    connection_.drain();
}

std::vector<Client> X11Windows::clients(std::optional<xcb_window_t> only) const
{
    xcb_connection_t* c = connection_.raw();
    // Every listed window gets its life here if it has none yet, its end asked to be told before it
    // is read: a window first seen through this read would otherwise have no life, and a life
    // unknown matches none.
    refresh();
    const xcb_get_property_cookie_t stackingCookie = xcb_get_property(c, 0, connection_.root(),
        connection_.ewmh()->_NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW, 0, 1u << 16);
    // One window is asked about together with the list: a single round trip.
    struct Asked {
        xcb_window_t id;
        AskedProperties properties;
        AskedPlace place;
    };
    std::optional<Asked> early;
    if (only)
        early = Asked { *only, askProperties(connection_, *only), askPlace(connection_, *only) };

    auto stacking = owned(xcb_get_property_reply(c, stackingCookie, nullptr));
    const std::vector<uint32_t> ids = frontToBack(stacking.get());

    std::vector<Client> clients;
    if (early) {
        std::optional<Client> client = readClient(connection_, early->id, early->properties, early->place);
        if (client && std::find(ids.begin(), ids.end(), *only) != ids.end())
            clients.push_back(std::move(*client));
    } else {
        std::vector<Asked> asked;
        asked.reserve(ids.size());
        for (const xcb_window_t id : ids)
            asked.push_back({ id, askProperties(connection_, id), askPlace(connection_, id) });
        clients.reserve(ids.size());
        for (const Asked& k : asked) {
            if (std::optional<Client> client = readClient(connection_, k.id, k.properties, k.place))
                clients.push_back(std::move(*client));
        }
    }
    // Every end of a window told before the answers is heard first, so a life still kept is the
    // life of the window that was read.
    connection_.drain();
    for (Client& client : clients)
        client.info.life = lifeOf(*kept_, client.info.id);
    return clients;
}

} // namespace tovanel::x11
