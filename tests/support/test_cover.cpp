// Another program's window that lies over other windows without being an ordinary one, driven by the
// tests through its standard input:
//
//   test_cover --kind popup|dock|transparent [--at X,Y] [--size WxH]
//
// "popup" bypasses the window manager (override-redirect), as menus, notification bubbles and lock
// screens do; "dock" asks to be a panel (_NET_WM_WINDOW_TYPE_DOCK); "transparent" is an ordinary window
// kept above the others and fully transparent (_NET_WM_WINDOW_OPACITY 0). Each takes clicks as any
// window does.
//
// Once the window is mapped it prints "mapped <id>" (the window number in decimal). Then it reads one
// command a line and answers "ok <command>":
//   flicker  from a connection of its own, unmaps and maps the window again every 0.3 ms, as a
//            popup coming and going, until it ends; answered at once
//   events   answers "ok events " and the buttons it received since the last time, each
//            "button-press B X Y" or "button-release B X Y", joined by "; "
//   quit     ends the program
// Unknown commands are answered with "error <line>".
#include "command_loop.h"

#include <xcb/xcb.h>

#include <unistd.h>

#include <atomic>
#include <thread>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

void setAtom(xcb_connection_t* c, xcb_window_t window, const char* property, const char* value)
{
    const xcb_atom_t a = atom(c, value);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, property), XCB_ATOM_ATOM, 32, 1, &a);
}

void setCardinal(xcb_connection_t* c, xcb_window_t window, const char* property, uint32_t value)
{
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, window, atom(c, property), XCB_ATOM_CARDINAL, 32, 1, &value);
}

} // namespace

int main(int argc, char** argv)
{
    std::string kind;
    int x = 0;
    int y = 0;
    int width = 200;
    int height = 100;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--kind") {
            kind = argv[i + 1];
        } else if (arg == "--at") {
            if (std::sscanf(argv[i + 1], "%d,%d", &x, &y) != 2)
                return 2;
        } else if (arg == "--size") {
            if (std::sscanf(argv[i + 1], "%dx%d", &width, &height) != 2)
                return 2;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    if (kind != "popup" && kind != "dock" && kind != "transparent")
        return 2;

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0)
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = { 0xcc3333, kind == "popup" ? 1u : 0u,
        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(x), int16_t(y), uint16_t(width),
        uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const char wmClass[] = "test_cover\0TestCover";
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
    setCardinal(c, window, "_NET_WM_PID", uint32_t(getpid()));
    // Where it was put, also for the window manager.
    uint32_t hints[18] = {};
    hints[0] = 1 | 2;
    hints[1] = uint32_t(x);
    hints[2] = uint32_t(y);
    hints[3] = uint32_t(width);
    hints[4] = uint32_t(height);
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    if (kind == "popup") {
        setAtom(c, window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_POPUP_MENU");
    } else if (kind == "dock") {
        setAtom(c, window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK");
    } else {
        setAtom(c, window, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE");
        setCardinal(c, window, "_NET_WM_WINDOW_OPACITY", 0);
        // It never takes the keyboard focus, so the window under it stays the window in use.
        const uint32_t wmHints[9] = { 1, 0 };
        xcb_change_property(
            c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, wmHints);
    }
    xcb_map_window(c, window);
    xcb_flush(c);

    std::vector<std::string> received;
    bool announced = false;
    std::atomic<bool> flickering { false };
    std::thread flicker;
    auto handle = [&](xcb_generic_event_t* event) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY && !announced
            && reinterpret_cast<xcb_map_notify_event_t*>(event)->window == window) {
            // Everything sent so far is done before the test hears of the window.
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            announced = true;
            std::printf("mapped %u\n", window);
            std::fflush(stdout);
        } else if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
            auto* button = reinterpret_cast<xcb_button_press_event_t*>(event);
            received.push_back(std::string(type == XCB_BUTTON_PRESS ? "button-press " : "button-release ")
                + std::to_string(button->detail) + " " + std::to_string(button->event_x) + " "
                + std::to_string(button->event_y));
        }
    };

    tovanel::testing::commandLoop(
        c,
        [&handle](xcb_generic_event_t* event) {
            handle(event);
            return true;
        },
        [&](const std::string& line) {
            if (line == "quit")
                return false;
            if (line == "flicker" && !flickering) {
                flickering = true;
                flicker = std::thread([&flickering, window] {
                    xcb_connection_t* own = xcb_connect(nullptr, nullptr);
                    while (flickering && xcb_connection_has_error(own) == 0) {
                        xcb_unmap_window(own, window);
                        xcb_flush(own);
                        usleep(300);
                        xcb_map_window(own, window);
                        xcb_flush(own);
                        usleep(300);
                    }
                    xcb_disconnect(own);
                });
                std::printf("ok flicker\n");
                std::fflush(stdout);
                return true;
            }
            if (line == "events") {
                // Every event the server sent before this point has arrived once a round trip is done.
                std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
                while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                    handle(event);
                    std::free(event);
                }
                std::string joined;
                for (const std::string& entry : received)
                    joined += (joined.empty() ? "" : "; ") + entry;
                received.clear();
                std::printf("ok events %s\n", joined.c_str());
            } else {
                std::printf("error %s\n", line.c_str());
            }
            std::fflush(stdout);
            return true;
        });
    flickering = false;
    if (flicker.joinable())
        flicker.join();
    xcb_disconnect(c);
    return 0;
}
