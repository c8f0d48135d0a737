#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace tovanel::x11 {

// One connection to the X server with the EWMH atoms interned, owned for the life of its user.
// Every reply is owned by a unique_ptr with free(), so no path leaks one.
class Connection {
public:
    // Connects to $DISPLAY; nothing when there is no X server to talk to.
    static std::unique_ptr<Connection> open();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    xcb_connection_t* raw() const;
    xcb_ewmh_connection_t* ewmh() const;
    xcb_screen_t* screen() const;
    xcb_window_t root() const;
    int screenNumber() const;
    // This process, as its windows name it in _NET_WM_PID.
    qint32 ownPid() const;
    // Whether a window naming this process (_NET_WM_PID) is one of this program's own: the one test
    // of "ours" for every part. 0 names no process, and so no window of ours.
    bool ours(qint64 pid) const { return pid != 0 && pid == ownPid(); }
    xcb_atom_t opacityAtom() const;

    // Hands every event that came in to the listeners and throws away the errors of requests whose
    // outcome nobody asked for, which xcb would otherwise queue for ever. Also runs by itself
    // whenever the server writes, once a listener is there and the program has an event loop, so
    // that events nobody reads soon never pile up in the server.
    void drain() const;

    using Listener = std::function<void(const xcb_generic_event_t& event)>;
    // A listener is called on the thread that drains, for every event, until it is removed; also for
    // the one error that tells something: a select() that failed because its window was already
    // destroyed (BadWindow of ChangeWindowAttributes, response type 0).
    int listen(Listener listener) const;
    void unlisten(int id) const;
    // Adds `mask` to the events this connection hears about `window`. The server keeps one mask per
    // window and connection, so every part that wants events of a window asks through here.
    void select(xcb_window_t window, uint32_t mask) const;
    // Takes `mask` back from the events this connection hears about `window`, for a part that
    // heard them only for a while.
    void unselect(xcb_window_t window, uint32_t mask) const;
    // The events this connection was asked through select() to hear about `window`.
    uint32_t selected(xcb_window_t window) const;

    // Titles of the managed client windows, bottom to top, as the window manager lists them.
    QStringList clientTitles() const;

private:
    struct Impl;
    explicit Connection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d_;
};

} // namespace tovanel::x11
