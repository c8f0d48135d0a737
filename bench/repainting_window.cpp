// Another program's window that repaints all of itself again and again, as a video or a game does:
//   bench_repainting_window WIDTH HEIGHT FPS X Y
// Prints "mapped <id>" once its window is on screen, then fills the whole window with another colour
// FPS times a second until standard input closes.
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 6)
        return 2;
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const int fps = std::atoi(argv[3]);
    const int x = std::atoi(argv[4]);
    const int y = std::atoi(argv[5]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0)
        return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = { XCB_BACK_PIXMAP_NONE, XCB_EVENT_MASK_STRUCTURE_NOTIFY };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(x), int16_t(y), uint16_t(width),
        uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
        XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
    // Keep the place and size given: USPosition | USSize.
    uint32_t hints[18] = {};
    hints[0] = 1 | 2;
    hints[1] = uint32_t(x);
    hints[2] = uint32_t(y);
    hints[3] = uint32_t(width);
    hints[4] = uint32_t(height);
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    xcb_map_window(c, window);
    xcb_flush(c);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(event);
        if (mapped)
            break;
    }
    std::printf("mapped %u\n", window);
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    const auto frame = std::chrono::nanoseconds(1'000'000'000LL / (fps > 0 ? fps : 1));
    Clock::time_point next = Clock::now();
    pollfd input { STDIN_FILENO, POLLIN, 0 };
    for (uint32_t n = 0;; ++n) {
        const uint32_t colour[] = { (n % 2) != 0 ? 0x2060a0u : 0xa06020u };
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, colour);
        const xcb_rectangle_t all { 0, 0, uint16_t(width), uint16_t(height) };
        xcb_poly_fill_rectangle(c, window, gc, 1, &all);
        // As a program that waits for each frame to be drawn before the next.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(c))
            std::free(event);
        if (xcb_connection_has_error(c) != 0)
            return 1;
        next += frame;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        if (poll(&input, 1, wait > 0 ? int(wait) : 0) > 0)
            break;
    }
    xcb_disconnect(c);
    return 0;
}
