#pragma once

// What the benchmarks that run on the private desktop (scripts/with-desktop) share: the connections to
// the X server, the test windows they start, and the floor of every request: one bare round trip.

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_reply.h"

#include "test_window_process.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace tovanel {

struct DesktopScene {
    std::unique_ptr<x11::Connection> connection;
    std::unique_ptr<x11::Desktop> desktop;
    std::vector<std::unique_ptr<TestWindowProcess>> windows;

    // Opens both connections; outside a desktop it says so and gives false.
    bool open()
    {
        connection = x11::Connection::open();
        desktop = x11::Desktop::open();
        if (!connection || !desktop) {
            std::fprintf(stderr, "no X server: run this through scripts/with-desktop\n");
            return false;
        }
        return true;
    }

    // Starts one more test window (the program given as TEST_WINDOW); false when it did not start.
    bool start(const TestWindowProcess::Options& options)
    {
        auto window = std::make_unique<TestWindowProcess>(QStringLiteral(TEST_WINDOW));
        if (!window->start(options))
            return false;
        windows.push_back(std::move(window));
        return true;
    }
};

inline void measureRoundTrip(benchmark::State& state, xcb_connection_t* c)
{
    for (auto _ : state) {
        auto reply = x11::owned(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        benchmark::DoNotOptimize(reply.get());
    }
}

} // namespace tovanel
