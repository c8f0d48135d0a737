#pragma once

#include "base/clock.h"

#include <functional>
#include <limits>

namespace tovanel {

// Gives the memory the program has freed back to the system. The C library keeps what is freed in
// the middle of its heaps for later allocations and returns only what is freed at their tops, so a
// burst that lets go of much at once (a model server that stops answering: every reading failing,
// its pictures and texts dropped) leaves a program that runs for days holding megabytes it no longer
// uses. Going through the heaps takes a few milliseconds of the main thread, so they are given back
// at most once a minute: a call within a minute of the last return is served once, at its end.
class FreedMemory {
public:
    static constexpr qint64 spacingMs = 60000;

    // `giveBack` does the returning; none: the C library's own.
    explicit FreedMemory(Clock& clock, std::function<void()> giveBack = {});
    ~FreedMemory();
    FreedMemory(const FreedMemory&) = delete;
    FreedMemory& operator=(const FreedMemory&) = delete;

    // A burst of work has ended: give back what it freed soon, on a later turn of the event loop.
    void settled();

    // Lets the other threads share one heap beside the main thread's instead of taking one each (up
    // to eight per core). Every heap keeps its own freed pieces, which only its threads use again, so
    // over an hour of readings the heaps of the network, pool and writer threads came to hold
    // megabytes the program no longer used. The price is paid at start-up, where the threads that
    // read the projects side by side now wait on one another's allocations. Called first in main,
    // before any thread allocates; a limit set in the environment (MALLOC_ARENA_MAX,
    // GLIBC_TUNABLES) is kept.
    static void shareHeaps();
    static constexpr int sharedHeaps = 2;

private:
    void giveBack();

    Clock& clock_;
    std::function<void()> giveBack_;
    qint64 lastMs_ = std::numeric_limits<qint64>::min() / 2;
    Clock::TimerId pending_ = 0;
};

} // namespace tovanel
