#include "engine/look_loop.h"

#include "base/clock.h"
#include "base/shared_wakeups.h"
#include "base/sleep.h"
#include "engine/engine.h"
#include "model/app_model.h"
#include "model/behavior.h"

#include <algorithm>
#include <cmath>

namespace tovanel {

qint64 LookLoop::pauseMs(const Behavior& behavior, bool onDemand, const Watch& watch)
{
    if (watch.undrawn)
        return shortestPauseMs;
    if (onDemand || watch.wanted > 0)
        return watch.wanted > 0 ? readerPauseMs : onDemandIdlePauseMs;
    return std::max(qint64(std::llround(behavior.minSeconds * 1000.0)), shortestPauseMs);
}

qint64 LookLoop::dueMs(qint64 nowMs, qint64 pauseMs, bool onSchedule)
{
    const qint64 target = nowMs + pauseMs;
    if (!onSchedule || pauseMs < alignedFromMs)
        return target;
    const qint64 step = pauseMs % 1000 == 0 ? 1000 : pauseMs;
    // Never below now + pause / 2, so never below the shortest pause either.
    return (target + step / 2) / step * step;
}

QCoro::Task<void> LookLoop::pause(
    Clock& clock, qint64 dueMs, std::shared_ptr<Waker> waker, CancelToken cancel)
{
    const CancelToken woken = cancel.child();
    Clock* at = &clock;
    // At most one turn is asked for however often it is woken; the pause takes it back when it ends.
    auto turn = std::make_shared<Clock::TimerId>(0);
    waker->wake = [at, woken, turn] {
        if (*turn == 0) {
            *turn = at->callAt(at->monotonicMs(), [woken, turn] {
                *turn = 0;
                woken.cancel();
            });
        }
    };
    co_await SleepAwaiter(clock, dueMs, woken);
    waker->wake = nullptr;
    if (*turn != 0)
        clock.cancelTimer(*turn);
    // Ended in any case, so that the loop's token lets go of it.
    woken.cancel();
}

Detached Engine::run(QUuid id, std::shared_ptr<Watch> watch, CancelToken cancel)
{
    // Every wait below is followed by a look at the token before anything else: the engine cancels
    // every loop when it is destroyed, so a loop that goes on past a wait still has its engine.
    Clock& clock = *looks_;
    // The first look runs on the next turn of the event loop, so sync() never waits for a capture.
    co_await SleepAwaiter(clock, clock.monotonicMs(), cancel);
    while (!cancel.isCancelled()) {
        const std::optional<Behavior> behavior = model_ ? model_->behavior(id) : std::nullopt;
        if (!behavior || !behavior->watching)
            co_return;
        followArea(*watch, *behavior);

        bool looks = true;
        bool peeking = watch->peek;
        // A look that found the window not yet drawn is made again, as it would have been.
        const bool again = watch->undrawn;
        watch->undrawn = false;
        if (behavior->onDemand && !watch->peek && !again)
            looks = watch->forceLook || watch->wanted > 0;
        if (looks) {
            watch->peek = false;
            look(id, watch, *behavior, peeking);
        }
        // A look that failed, or made no signature, leaves forceLook set; were it to end the
        // sleep, a closed window would be looked at back to back. It waits for the normal pause.
        const bool forceLeftSet = looks && watch->forceLook;

        if (cancel.isCancelled())
            co_return;
        const std::optional<Behavior> now = model_ ? model_->behavior(id) : std::nullopt;
        if (!now || !now->watching)
            co_return;

        // Monotonic, so that setting the wall clock back never stretches a pause.
        const bool onSchedule = !behavior->onDemand && watch->wanted == 0;
        const qint64 dueMs = LookLoop::dueMs(
            clock.monotonicMs(), LookLoop::pauseMs(*now, behavior->onDemand, *watch), onSchedule);
        while (!cancel.isCancelled() && clock.monotonicMs() < dueMs && !watch->peek
            && !(watch->forceLook && !forceLeftSet)) {
            co_await LookLoop::pause(clock, dueMs, watch->waker, cancel);
        }
    }
}

} // namespace tovanel
