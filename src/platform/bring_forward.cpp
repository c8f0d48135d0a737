/*
 * Activation is requested once and then polled for, because activate() returns before its outcome
 * is known.
 */
#include "platform/bring_forward.h"

#include "base/clock.h"
#include "base/sleep.h"
#include "platform/front_window.h"

namespace tovanel {

namespace {

constexpr int looks = 15;
constexpr qint64 lookEveryMs = 40;

} // namespace

QCoro::Task<bool> bringForward(
    FrontWindow& front, WindowInfo window, Clock& clock, CancelToken token, bool forKeys)
{
    front.activate(window.id);
    for (int look = 0; look < looks; ++look) {
        // Pausing before each look gives the window manager 40 ms even ahead of the first.
        co_await sleepFor(clock, lookEveryMs, token);
        if (front.inUse(window, forKeys))
            co_return true;
    }
    co_return false;
}

} // namespace tovanel
