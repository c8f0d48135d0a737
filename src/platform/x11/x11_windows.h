#pragma once

#include "platform/windows.h"
#include "platform/x11/x11_connection.h"

#include <QList>

#include <memory>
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

// The window list from the window manager's stacking list (_NET_CLIENT_LIST_STACKING).
//
// What each window is (title, program, place, state) is kept between calls and kept true by the
// server's events: a change of one of the properties read, of a client's size, place or mapping,
// and anything moved, mapped or closed among the root's children (the window manager's frames)
// marks what it may have changed, and only that is read again. Every call still reads the stacking
// list itself, which is also the exchange that brings in every event sent before it, so an answer
// is the server's state at the call, for one round trip when nothing changed. Whatever is read is
// asked for in one batch before any answer is read.
class X11Windows final : public Windows {
public:
    explicit X11Windows(const Connection& connection);
    ~X11Windows() override;
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    QList<WindowInfo> list(WindowListing which) const override;
    std::optional<WindowMatch> match(const WindowRef& ref) const override;

    // Whether the very window given still exists: not destroyed since it was listed, even when
    // another window has its number now. A window without a life (WindowInfo::life) is unknown,
    // and taken as gone. Asks the server nothing.
    bool alive(const WindowInfo& window) const;

    // Every managed client, this program's own included, front-most first; or only the one given.
    // Read afresh, property by property, without what is kept; each with its life, given when the
    // window was first seen (0 only for a window the window manager does not list).
    std::vector<Client> clients(std::optional<xcb_window_t> only = std::nullopt) const;

    // The windows `list` shows, out of every client.
    static QList<WindowInfo> listed(const std::vector<Client>& clients, WindowListing which);

    struct Kept;

private:
    // Brings what is kept up to the server's present state.
    void refresh() const;
    // What is kept, as clients, front-most first.
    std::vector<Client> keptClients() const;

    const Connection& connection_;
    std::unique_ptr<Kept> kept_;
};

} // namespace tovanel::x11
