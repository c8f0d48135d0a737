#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct xcb_connection_t;

namespace tovanel::x11 {

// One connection to the X server with the EWMH atoms interned, owned for the life of its user.
// Every reply is owned by a unique_ptr with free(), so no path leaks one.
class Connection {
public:
    // Connects to $DISPLAY; nothing when there is no X server to talk to.
    static std::unique_ptr<Connection> open();
    ~Connection();

    xcb_connection_t* raw() const;

    // Titles of the managed client windows, bottom to top, as the window manager lists them.
    QStringList clientTitles() const;

private:
    struct Impl;
    explicit Connection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d_;
};

}  // namespace tovanel::x11
