#pragma once

#include <QtGlobal>

namespace tovanel {

struct Behavior;
struct Watch;

// The pacing of a watch's look loop. The loop sleeps in short slices rather than once, because
// `peek` and `forceLook` are set by other code without any wake-up signal: a slice is the longest
// an asked-for look waits.
struct LookLoop {
    // Whatever minSeconds says: a capture costs a window-list query and a screen grab.
    static constexpr qint64 shortestPauseMs = 250;
    // An on-demand behavior nobody waits for; a peek or forced look wakes it early.
    static constexpr qint64 onDemandIdlePauseMs = 3'600'000;
    static constexpr qint64 readerPauseMs = 500;
    static constexpr qint64 shortestSliceMs = 10;
    static constexpr qint64 longestSliceMs = 100;

    // The pause after a pass, for the behavior as read after its look.
    static qint64 pauseMs(const Behavior& behavior, bool onDemand, const Watch& watch);
    // The next slice of a sleep with leftMs to go.
    static qint64 sliceMs(qint64 leftMs);
};

} // namespace tovanel
