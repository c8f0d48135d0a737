#include "base/clock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace tovanel {
namespace {

class SystemClock final : public Clock {
public:
    SystemClock() { started_.start(); }

    qint64 monotonicMs() const override { return started_.elapsed(); }
    QDateTime wallNow() const override { return QDateTime::currentDateTimeUtc(); }

    TimerId callAt(qint64 dueMs, std::function<void()> fn) override
    {
        const TimerId id = ++lastId_;
        auto* timer = new QTimer();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, fn = std::move(fn)] {
            auto found = timers_.find(id);
            if (found == timers_.end())
                return;
            found->second->deleteLater();
            timers_.erase(found);
            fn();
        });
        timers_.emplace(id, timer);
        timer->start(int(std::clamp<qint64>(dueMs - monotonicMs(), 0, std::numeric_limits<int>::max())));
        return id;
    }

    void cancelTimer(TimerId id) override
    {
        auto found = timers_.find(id);
        if (found == timers_.end())
            return;
        found->second->stop();
        found->second->deleteLater();
        timers_.erase(found);
    }

private:
    QElapsedTimer started_;
    TimerId lastId_ = 0;
    std::unordered_map<TimerId, QTimer*> timers_;
};

} // namespace

Clock& Clock::system()
{
    // Made on first use from the main thread and kept for the life of the process; its timers
    // belong to that thread's event loop.
    static SystemClock clock;
    return clock;
}

} // namespace tovanel
