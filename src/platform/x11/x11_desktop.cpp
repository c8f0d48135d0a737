/*
 * Opens the X connection, builds the parts on it and hands each out through its platform
 * interface. A part is built after those it is given: the covering test takes the front window,
 * which takes the window list. The references handed out last only as long as the Desktop.
 */
#include "platform/x11/x11_desktop.h"

#include "platform/x11/x11_activations.h"
#include "platform/x11/x11_capturer.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_covering.h"
#include "platform/x11/x11_front_window.h"
#include "platform/x11/x11_input.h"
#include "platform/x11/x11_raw_input.h"
#include "platform/x11/x11_windows.h"

namespace tovanel::x11 {

// Defaulted here because destroying the unique_ptr members needs the complete types, which the
// header only forward-declares.
Desktop::Desktop() = default;
Desktop::~Desktop() = default;

std::unique_ptr<Desktop> Desktop::open()
{
    std::unique_ptr<Connection> connection = Connection::open();
    if (!connection)
        return nullptr;
    std::unique_ptr<Desktop> desktop(new Desktop());
    desktop->connection_ = std::move(connection);
    const Connection& c = *desktop->connection_;
    desktop->windows_ = std::make_unique<X11Windows>(c);
    desktop->capturer_ = std::make_unique<X11Capturer>(c);
    desktop->front_ = std::make_unique<X11FrontWindow>(c, *desktop->windows_);
    Desktop* self = desktop.get();
    // Raw input comes first but asks input for its last posting, so the callback looks input_ up
    // at each call and answers nothing until it is set. The bare pointer survives the return,
    // which moves only the unique_ptr.
    desktop->raw_ = std::make_unique<X11RawInput>([self]() -> std::optional<Input::TimePoint> {
        return self->input_ ? self->input_->lastPosted() : std::nullopt;
    });
    desktop->input_ = std::make_unique<X11Input>(c, *desktop->raw_);
    desktop->activations_ = std::make_unique<X11Activations>();
    desktop->covering_ = std::make_unique<X11Covering>(c, *desktop->front_);
    return desktop;
}

const Windows& Desktop::windows() const
{
    return *windows_;
}
Capturer& Desktop::capturer()
{
    return *capturer_;
}
const FrontWindow& Desktop::frontWindow() const
{
    return *front_;
}
FrontWindow& Desktop::frontWindow()
{
    return *front_;
}
const IdleClock& Desktop::idleClock() const
{
    return *raw_;
}
Input& Desktop::input()
{
    return *input_;
}
// The same object as idleClock().
StopKeyListener& Desktop::stopKeyListener()
{
    return *raw_;
}
Activations& Desktop::activations()
{
    return *activations_;
}
Covering& Desktop::covering()
{
    return *covering_;
}

} // namespace tovanel::x11
