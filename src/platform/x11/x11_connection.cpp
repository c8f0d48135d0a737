#include "platform/x11/x11_connection.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>

namespace tovanel::x11 {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> owned(T* reply)
{
    return Reply<T>(reply, &std::free);
}

struct Connection::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_ewmh_connection_t ewmh {};
    int screen = 0;

    ~Impl()
    {
        if (connection == nullptr)
            return;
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
    if (xcb_connection_has_error(impl->connection) != 0) {
        xcb_disconnect(impl->connection);
        impl->connection = nullptr;
        return nullptr;
    }
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(impl->connection, &impl->ewmh);
    if (xcb_ewmh_init_atoms_replies(&impl->ewmh, cookies, nullptr) == 0) {
        xcb_disconnect(impl->connection);
        impl->connection = nullptr;
        return nullptr;
    }
    return std::unique_ptr<Connection>(new Connection(std::move(impl)));
}

xcb_connection_t* Connection::raw() const { return d_->connection; }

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

}  // namespace tovanel::x11
