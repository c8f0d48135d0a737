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

    // From this pause on, looks fall on a grid shared by every watch (see dueMs).
    static constexpr qint64 alignedFromMs = 1000;

    // The pause after a pass, for the behavior as read after its look.
    static qint64 pauseMs(const Behavior& behavior, bool onDemand, const Watch& watch);
    // When the next look is due, `pause` after `now`. A behavior's own schedule of a second or more
    // falls on a grid counted from the clock's origin (whole seconds for a whole number of seconds,
    // else multiples of the pause): the moment of the grid nearest to now + pause, so that watches
    // on one schedule look together and the process wakes once for them all. A watch on time keeps
    // its pause exactly, counted from the start of its look; the first pause after it starts or
    // changes schedule may be up to half a grid step shorter or longer. Other pauses are kept as
    // they are.
    static qint64 dueMs(qint64 nowMs, qint64 pauseMs, bool onSchedule);
    // Sleeps until dueMs, or until `waker` is woken (ending the sleep on the next turn of the event
    // loop, never inside the code that woke it, which may be in the middle of another watch's
    // look), or until `cancel` is set.
    static QCoro::Task<void> pause(
        Clock& clock, qint64 dueMs, std::shared_ptr<Waker> waker, CancelToken cancel);
};

} // namespace tovanel
