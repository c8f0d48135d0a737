#pragma once

#include "platform/x11/x11_reply.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

namespace tovanel {

// The floor of every request that waits for the X server: one bare round trip.
inline void measureRoundTrip(benchmark::State& state, xcb_connection_t* c)
{
    for (auto _ : state) {
        auto reply = x11::owned(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        benchmark::DoNotOptimize(reply.get());
    }
}

} // namespace tovanel
