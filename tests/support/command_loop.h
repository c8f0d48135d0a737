#pragma once

// The loop of the small X programs the desktop tests start as other programs' windows: they answer
// the window system's events and the test's commands, one a line on standard input.
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tovanel::testing {

// Runs until the test closes standard input, a handler says to end, or the connection breaks (the
// one case that returns false): each event goes to `event` as it comes, each line of standard input
// that holds anything (without its line ending) to `line`; both return whether to go on. What the
// handlers sent is flushed before each wait.
template <typename OnEvent, typename OnLine>
bool commandLoop(xcb_connection_t* c, OnEvent&& event, OnLine&& line)
{
    pollfd fds[2] = { { STDIN_FILENO, POLLIN, 0 }, { xcb_get_file_descriptor(c), POLLIN, 0 } };
    std::string pending;
    for (;;) {
        while (xcb_generic_event_t* received = xcb_poll_for_event(c)) {
            const bool goOn = event(received);
            std::free(received);
            if (!goOn)
                return true;
        }
        if (xcb_connection_has_error(c) != 0)
            return false;
        xcb_flush(c);
        if (poll(fds, 2, -1) < 0 || (fds[0].revents & (POLLIN | POLLHUP)) == 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0)
            return true;
        pending.append(buffer, size_t(got));
        for (std::size_t newline = 0; (newline = pending.find('\n')) != std::string::npos;) {
            std::string text = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            if (!text.empty() && !line(text))
                return true;
        }
    }
}

} // namespace tovanel::testing
