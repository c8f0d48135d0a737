#include "base/clock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace tovanel {
namespace {

// Every call is one timer of the event loop on one object: a call that fires makes no object of its
// own to delete later, so the animation's thirty frames a second and the watches' looks cost the
// loop one timer event each and nothing else.
class SystemClock final : public QObject, public Clock {
public:
    SystemClock() { started_.start(); }

    qint64 monotonicMs() const override { return started_.elapsed(); }
    QDateTime wallNow() const override { return QDateTime::currentDateTimeUtc(); }

    TimerId callAt(qint64 dueMs, std::function<void()> fn) override
    {
        const int ms = int(std::clamp<qint64>(dueMs - monotonicMs(), 0, std::numeric_limits<int>::max()));
        const int timer = startTimer(ms, Qt::PreciseTimer);
        if (timer == 0)
            return 0;
        const TimerId id = ++lastId_;
        calls_.emplace(timer, Call { id, std::move(fn) });
        timers_.emplace(id, timer);
        return id;
    }

    void cancelTimer(TimerId id) override
    {
        const auto found = timers_.find(id);
        if (found == timers_.end())
            return;
        killTimer(found->second);
        calls_.erase(found->second);
        timers_.erase(found);
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        const int timer = event->timerId();
        killTimer(timer);
        const auto found = calls_.find(timer);
        if (found == calls_.end())
            return;
        const std::function<void()> fn = std::move(found->second.fn);
        timers_.erase(found->second.id);
        calls_.erase(found);
        fn();
    }

private:
    struct Call {
        TimerId id = 0;
        std::function<void()> fn;
    };

    QElapsedTimer started_;
    TimerId lastId_ = 0;
    // By the event loop's timer number, and that number by the call's.
    std::unordered_map<int, Call> calls_;
    std::unordered_map<TimerId, int> timers_;
};

} // namespace

Clock& Clock::system()
{
    // Made on first use from the main thread and kept for the life of the process; its timers
    // belong to that thread's event loop. Never destroyed: it outlives the application object, whose
    // event loop its timers would otherwise be taken from after it is gone.
    static SystemClock& clock = *new SystemClock();
    return clock;
}

} // namespace tovanel
