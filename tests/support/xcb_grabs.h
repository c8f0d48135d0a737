#pragma once

// The grabs the desktop tests' own client programs take, as another program would take them.

#include <xcb/xcb.h>

#include <cstdlib>

namespace tovanel::testing {

// Takes the keyboard for `window`; whether the server gave it.
inline bool grabKeyboard(xcb_connection_t* c, xcb_window_t window)
{
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(c,
        xcb_grab_keyboard(c, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    const bool held = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    return held;
}

// Takes the pointer for `window`, its buttons reported there; whether the server gave it.
inline bool grabPointer(xcb_connection_t* c, xcb_window_t window)
{
    xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(c,
        xcb_grab_pointer(c, 0, window, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr);
    const bool held = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    return held;
}

} // namespace tovanel::testing
