/*
 * Returns freed heap memory through a single clock timer. settled() books it, giveBack() clears
 * the booking and notes the time, and the destructor cancels a booking whose function still holds
 * this.
 */
#include "base/freed_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tovanel {

FreedMemory::FreedMemory(Clock& clock, std::function<void()> giveBack)
    : clock_(clock)
    , giveBack_(std::move(giveBack))
{
    if (!giveBack_) {
        giveBack_ = [] {
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
        };
    }
}

FreedMemory::~FreedMemory()
{
    if (pending_ != 0)
        clock_.cancelTimer(pending_);
}

void FreedMemory::settled()
{
    if (pending_ != 0)
        return;
    // After a return at 10000 ms, a call at 25000 is due at 70000.
    const qint64 due = std::max(clock_.monotonicMs(), lastMs_ + spacingMs);
    pending_ = clock_.callAt(due, [this] { giveBack(); });
}

void FreedMemory::shareHeaps()
{
#if defined(__GLIBC__)
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (std::getenv("MALLOC_ARENA_MAX") || (tunables && std::strstr(tunables, "arena_max")))
        return;
    mallopt(M_ARENA_MAX, sharedHeaps);
#endif
}

void FreedMemory::giveBack()
{
    pending_ = 0;
    lastMs_ = clock_.monotonicMs();
    giveBack_();
}

} // namespace tovanel
