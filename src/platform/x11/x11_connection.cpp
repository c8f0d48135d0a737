#include "platform/x11/x11_connection.h"

#include "platform/x11/x11_reply.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

namespace tovanel::x11 {

struct Connection::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_ewmh_connection_t ewmh {};
    bool ewmhReady = false;
    int screen = 0;
    xcb_screen_t* screenData = nullptr;
    xcb_atom_t opacity = XCB_ATOM_NONE;
    qint32 pid = 0;
    std::map<int, Listener> listeners;
    int nextListener = 1;
    std::unordered_map<xcb_window_t, uint32_t> masks;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Impl()
    {
        notifier.reset();
        if (connection == nullptr)
            return;
        if (ewmhReady)
            xcb_ewmh_connection_wipe(&ewmh);
        xcb_disconnect(connection);
    }
};

Connection::Connection(std::unique_ptr<Impl> impl)
    : d_(std::move(impl))
{
}

Connection::~Connection() = default;

std::unique_ptr<Connection> Connection::open()
{
    auto impl = std::make_unique<Impl>();
    impl->connection = xcb_connect(nullptr, &impl->screen);
    if (xcb_connection_has_error(impl->connection) != 0)
        return nullptr;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(impl->connection));
    for (int i = 0; i < impl->screen && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return nullptr;
    impl->screenData = screens.data;

    static const char opacityName[] = "_NET_WM_WINDOW_OPACITY";
    const xcb_intern_atom_cookie_t opacityCookie
        = xcb_intern_atom(impl->connection, 0, uint16_t(std::strlen(opacityName)), opacityName);
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(impl->connection, &impl->ewmh);
    if (xcb_ewmh_init_atoms_replies(&impl->ewmh, cookies, nullptr) == 0)
        return nullptr;
    impl->ewmhReady = true;
    if (auto reply = owned(xcb_intern_atom_reply(impl->connection, opacityCookie, nullptr)))
        impl->opacity = reply->atom;
    impl->pid = qint32(getpid());
    return std::unique_ptr<Connection>(new Connection(std::move(impl)));
}

xcb_connection_t* Connection::raw() const
{
    return d_->connection;
}
xcb_ewmh_connection_t* Connection::ewmh() const
{
    return &d_->ewmh;
}
xcb_screen_t* Connection::screen() const
{
    return d_->screenData;
}
xcb_window_t Connection::root() const
{
    return d_->screenData->root;
}
int Connection::screenNumber() const
{
    return d_->screen;
}
qint32 Connection::ownPid() const
{
    return d_->pid;
}
xcb_atom_t Connection::opacityAtom() const
{
    return d_->opacity;
}

void Connection::drain() const
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(d_->connection)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type != 0) {
            for (const auto& [id, listener] : d_->listeners)
                listener(*event);
            // A window that is gone takes its mask with it; its number may come back for another.
            if (type == XCB_DESTROY_NOTIFY)
                d_->masks.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        } else if (const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
                   error->error_code == XCB_WINDOW && error->major_code == XCB_CHANGE_WINDOW_ATTRIBUTES) {
            // Only select() and unselect() change a window's attributes here: the window was
            // destroyed before its events were asked for, so no event will ever tell of it. The
            // mask goes, or a later window under its number would never be heard.
            d_->masks.erase(error->resource_id);
            for (const auto& [id, listener] : d_->listeners)
                listener(*event);
        }
        std::free(event);
    }
}

int Connection::listen(Listener listener) const
{
    const int id = d_->nextListener++;
    d_->listeners.emplace(id, std::move(listener));
    if (!d_->notifier && QCoreApplication::instance() != nullptr) {
        d_->notifier = std::make_unique<QSocketNotifier>(
            xcb_get_file_descriptor(d_->connection), QSocketNotifier::Read);
        QObject::connect(d_->notifier.get(), &QSocketNotifier::activated, [this] { drain(); });
    }
    return id;
}

void Connection::unlisten(int id) const
{
    d_->listeners.erase(id);
}

void Connection::select(xcb_window_t window, uint32_t mask) const
{
    uint32_t& held = d_->masks[window];
    if ((held & mask) == mask)
        return;
    held |= mask;
    xcb_change_window_attributes(d_->connection, window, XCB_CW_EVENT_MASK, &held);
}

void Connection::unselect(xcb_window_t window, uint32_t mask) const
{
    const auto held = d_->masks.find(window);
    if (held == d_->masks.end() || (held->second & mask) == 0)
        return;
    held->second &= ~mask;
    xcb_change_window_attributes(d_->connection, window, XCB_CW_EVENT_MASK, &held->second);
    if (held->second == 0)
        d_->masks.erase(held);
}

uint32_t Connection::selected(xcb_window_t window) const
{
    const auto held = d_->masks.find(window);
    return held == d_->masks.end() ? 0 : held->second;
}

QStringList Connection::clientTitles() const
{
    xcb_ewmh_get_windows_reply_t windows {};
    if (xcb_ewmh_get_client_list_stacking_reply(
            &d_->ewmh, xcb_ewmh_get_client_list_stacking(&d_->ewmh, d_->screen), &windows, nullptr)
        == 0)
        return {};

    // Ask for every title first and read the answers after: one round trip for the whole list.
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.windows_len);
    for (uint32_t i = 0; i < windows.windows_len; ++i)
        cookies.push_back(xcb_ewmh_get_wm_name(&d_->ewmh, windows.windows[i]));
    xcb_ewmh_get_windows_reply_wipe(&windows);

    QStringList titles;
    for (auto cookie : cookies) {
        xcb_ewmh_get_utf8_strings_reply_t name {};
        if (xcb_ewmh_get_wm_name_reply(&d_->ewmh, cookie, &name, nullptr) == 0) {
            titles.append(QString());
            continue;
        }
        titles.append(QString::fromUtf8(name.strings, int(name.strings_len)));
        xcb_ewmh_get_utf8_strings_reply_wipe(&name);
    }
    return titles;
}

} // namespace tovanel::x11
