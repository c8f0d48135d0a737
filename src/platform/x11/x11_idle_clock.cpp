/*
 * Asks the X server for the time since the last user input; without the extension or a reply, the
 * answer is 0, as if input had just come.
 */
#include "platform/x11/x11_idle_clock.h"

#include "platform/x11/x11_reply.h"

#include <xcb/screensaver.h>

namespace tovanel::x11 {

X11IdleClock::X11IdleClock(const Connection& connection)
    : connection_(connection)
{
    // Cached by xcb and never to be freed, hence no owned() here.
    const xcb_query_extension_reply_t* extension
        = xcb_get_extension_data(connection_.raw(), &xcb_screensaver_id);
    available_ = extension != nullptr && extension->present != 0;
}

double X11IdleClock::handsStill() const
{
    if (!available_)
        return 0;
    xcb_connection_t* c = connection_.raw();
    auto info = owned(
        xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, connection_.root()), nullptr));
    if (!info)
        return 0;
    // Divided as double to keep fractions: 1500 ms gives 1.5 seconds.
    return double(info->ms_since_user_input) / 1000.0;
}

} // namespace tovanel::x11
