#include "platform/x11/x11_activations.h"

#include "platform/x11/x11_connection.h"

#include <QSocketNotifier>

#include <cstdlib>

namespace tovanel::x11 {

struct X11Activations::Impl {
    std::unique_ptr<Connection> connection;
    QSocketNotifier* notifier = nullptr;
    std::function<void()> changed;
    bool selected = false;
    // Whether opening the connection was tried: without an X server it is not tried again.
    bool opened = false;

    void select(bool on)
    {
        if (!connection || selected == on)
            return;
        const uint32_t mask = on ? XCB_EVENT_MASK_PROPERTY_CHANGE : XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(connection->raw(), connection->root(), XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection->raw());
        selected = on;
    }

    // Whether the active window changed among the events that came in.
    bool pump() const
    {
        bool active = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection->raw())) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
                active = active || property->atom == connection->ewmh()->_NET_ACTIVE_WINDOW;
            }
            std::free(event);
        }
        return active;
    }
};

X11Activations::X11Activations()
    : d_(std::make_unique<Impl>())
{
}

X11Activations::~X11Activations()
{
    d_->select(false);
}

void X11Activations::listen(std::function<void()> changed)
{
    d_->changed = std::move(changed);
    // Opened at the first listen: most runs never float a window, and a connection of its own costs
    // the start-up a round trip for its atoms.
    if (!d_->connection && !d_->opened) {
        d_->opened = true;
        d_->connection = Connection::open();
    }
    if (!d_->connection)
        return;
    // Made at the first listen: the desktop may be opened before the application's event loop.
    if (!d_->notifier) {
        d_->notifier = new QSocketNotifier(
            xcb_get_file_descriptor(d_->connection->raw()), QSocketNotifier::Read, this);
        connect(d_->notifier, &QSocketNotifier::activated, this, [this] {
            if (d_->pump() && d_->selected && d_->changed) {
                // A copy: the listener may stop listening, or replace itself, while it runs.
                const std::function<void()> run = d_->changed;
                run();
            }
        });
    }
    d_->select(true);
}

void X11Activations::stop()
{
    d_->select(false);
    d_->changed = {};
    if (d_->connection)
        d_->pump();
}

} // namespace tovanel::x11
