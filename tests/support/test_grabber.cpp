// A program that takes the keyboard or the pointer for itself, as a screen locker or an open menu
// does, driven by the tests through its standard input like test_window:
//
//   test_grabber [--size WxH] [--at X,Y] [other test_window arguments, ignored]
//
// It shows a window that bypasses the window manager (override-redirect), as lock screens and
// menus do, and once it is on screen prints "mapped <id>". Then it reads one command a line:
//   grab WHAT   takes the keyboard, the pointer or both (WHAT is keyboard, pointer or both);
//               answers "ok grab" once the server has given them, "error" when it would not
//   after-mapping MS WHAT
//               once the next news of a changed keyboard map arrives, waits MS milliseconds and
//               takes what WHAT says, as a screen locker coming up at that moment; answered at once
//   events      answers "ok events " and the keys and buttons it received since the last time,
//               each "key-press KEYCODE", "key-release KEYCODE", "button-press B" or
//               "button-release B", joined by "; "
//   quit        ends the program (the server lets go of what it held)
#include "command_loop.h"
#include "xcb_grabs.h"

#include <xcb/xcb.h>

#include <unistd.h>

#include <utility>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Grabber {
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_window_t window = 0;
    std::vector<std::string> log;
    bool announced = false;
    std::string afterMapping;
    int afterMappingMs = 0;

    void create(int x, int y, int width, int height)
    {
        window = xcb_generate_id(c);
        const uint32_t values[] = { 0x202020, 1,
            XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS
                | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE };
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(x), int16_t(y),
            uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        const char name[] = "lock screen";
        xcb_change_property(
            c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof name - 1, name);
        xcb_map_window(c, window);
        xcb_flush(c);
    }

    bool grab(const std::string& what)
    {
        const bool keyboard = what == "keyboard" || what == "both";
        const bool pointer = what == "pointer" || what == "both";
        if (!keyboard && !pointer)
            return false;
        if (keyboard && !tovanel::testing::grabKeyboard(c, window))
            return false;
        if (pointer && !tovanel::testing::grabPointer(c, window))
            return false;
        return true;
    }

    void handle(xcb_generic_event_t* event)
    {
        const uint8_t type = event->response_type & 0x7f;
        switch (type) {
        case XCB_MAP_NOTIFY:
            if (!announced && reinterpret_cast<xcb_map_notify_event_t*>(event)->window == window) {
                announced = true;
                std::printf("mapped %u\n", window);
                std::fflush(stdout);
            }
            break;
        case XCB_MAPPING_NOTIFY:
            if (!afterMapping.empty()) {
                usleep(useconds_t(afterMappingMs) * 1000);
                grab(std::exchange(afterMapping, std::string()));
                xcb_flush(c);
            }
            break;
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            log.push_back(std::string(type == XCB_KEY_PRESS ? "key-press " : "key-release ")
                + std::to_string(key->detail));
            break;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            auto* button = reinterpret_cast<xcb_button_press_event_t*>(event);
            log.push_back(std::string(type == XCB_BUTTON_PRESS ? "button-press " : "button-release ")
                + std::to_string(button->detail));
            break;
        }
        default:
            break;
        }
    }

    void takeEvents()
    {
        // Whatever the server has sent by now.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            handle(event);
            std::free(event);
        }
    }

    // Carries out one command line; false when the program should end.
    bool command(const std::string& line)
    {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "quit")
            return false;
        if (verb == "grab") {
            std::string what;
            words >> what;
            if (grab(what))
                std::printf("ok grab\n");
            else
                std::printf("error %s\n", line.c_str());
        } else if (verb == "after-mapping") {
            std::string grabWord;
            if (!(words >> afterMappingMs >> grabWord >> afterMapping) || grabWord != "grab")
                std::printf("error %s\n", line.c_str());
            else
                std::printf("ok after-mapping\n");
        } else if (verb == "events") {
            takeEvents();
            std::string joined;
            for (const std::string& entry : log)
                joined += (joined.empty() ? "" : "; ") + entry;
            log.clear();
            std::printf("ok events %s\n", joined.c_str());
        } else {
            std::printf("error %s\n", line.c_str());
        }
        std::fflush(stdout);
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--size")
            std::sscanf(argv[i + 1], "%dx%d", &width, &height);
        else if (arg == "--at")
            std::sscanf(argv[i + 1], "%d,%d", &x, &y);
        else if (arg == "--no-pid")
            --i;
    }
    Grabber grabber;
    grabber.c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(grabber.c) != 0)
        return 1;
    grabber.screen = xcb_setup_roots_iterator(xcb_get_setup(grabber.c)).data;
    // No size given: the whole screen, as a lock screen covers it.
    if (width <= 0 || height <= 0) {
        x = 0;
        y = 0;
        width = grabber.screen->width_in_pixels;
        height = grabber.screen->height_in_pixels;
    }
    grabber.create(x, y, width, height);

    const bool whole = tovanel::testing::commandLoop(
        grabber.c,
        [&grabber](xcb_generic_event_t* event) {
            grabber.handle(event);
            return true;
        },
        [&grabber](const std::string& line) { return grabber.command(line); });
    xcb_disconnect(grabber.c);
    return whole ? 0 : 1;
}
