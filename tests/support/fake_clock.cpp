/*
 * Keeps timers in a map sorted by due time and runs them from advanceMs(), the only place where
 * the monotonic time moves.
 */
#include "fake_clock.h"

#include <QTimeZone>

namespace tovanel {

FakeClock::FakeClock(QDateTime wall)
    : wall_(std::move(wall))
{
}

Clock::TimerId FakeClock::callAt(qint64 dueMs, std::function<void()> fn)
{
    const TimerId id = ++lastId_;
    // A due time already past is raised to now, so firing never turns the clock back.
    timers_.emplace(std::make_pair(std::max(dueMs, nowMs_), id), std::move(fn));
    return id;
}

void FakeClock::cancelTimer(TimerId id)
{
    std::erase_if(timers_, [id](const auto& entry) { return entry.first.second == id; });
}

void FakeClock::advanceMs(qint64 ms)
{
    const qint64 target = nowMs_ + ms;
    while (!timers_.empty() && timers_.begin()->first.first <= target) {
        // Taken out before it runs, so the callback may set or cancel timers; one it sets within
        // the target still fires in this call.
        auto node = timers_.extract(timers_.begin());
        nowMs_ = node.key().first;
        node.mapped()();
    }
    nowMs_ = target;
}

void FakeClock::setWall(const QDateTime& wall)
{
    // wallNow() adds nowMs_ again, so it is taken off here.
    wall_ = wall.addMSecs(-nowMs_);
}

} // namespace tovanel
