#pragma once

#include "base/cancel.h"

#include <QCoroTask>
#include <QtGlobal>

#include <memory>

namespace tovanel {

class Clock;
struct Behavior;
struct Waker;
struct Watch;

// The pacing of a watch's look loop. The loop sleeps once until its next look is due; `peek` and
// `forceLook` end that sleep on the next turn of the event loop when they are set.
struct LookLoop {
    // Whatever minSeconds says: a capture costs a window-list query and a screen grab.
    static constexpr qint64 shortestPauseMs = 250;
    // An on-demand behavior nobody waits for; a peek or forced look wakes it early.
    static constexpr qint64 onDemandIdlePauseMs = 3'600'000;
    static constexpr qint64 readerPauseMs = 500;

    // The pause after a pass, for the behavior as read after its look.
    static qint64 pauseMs(const Behavior& behavior, bool onDemand, const Watch& watch);
    // Sleeps until dueMs, or until `waker` is woken (ending the sleep on the next turn of the event
    // loop, never inside the code that woke it, which may be in the middle of another watch's
    // look), or until `cancel` is set.
    static QCoro::Task<void> pause(
        Clock& clock, qint64 dueMs, std::shared_ptr<Waker> waker, CancelToken cancel);
};

} // namespace tovanel
