#pragma once

#include "base/clock.h"

#include <map>
#include <unordered_map>
#include <vector>

namespace tovanel {

// A clock whose timers due at the same moment share one timer of the clock beneath: loops paced to
// one schedule then wake the process once between them instead of once each. Times and the order
// of calls are the clock beneath's; calls due together run in the order they were asked for.
class SharedWakeups final : public Clock {
public:
    explicit SharedWakeups(Clock& beneath);
    ~SharedWakeups() override;

    qint64 monotonicMs() const override;
    QDateTime wallNow() const override;
    TimerId callAt(qint64 dueMs, std::function<void()> fn) override;
    void cancelTimer(TimerId id) override;

private:
    struct Moment {
        TimerId beneath = 0;
        std::vector<std::pair<TimerId, std::function<void()>>> calls;
    };

    void arrived(qint64 dueMs);

    Clock& beneath_;
    TimerId lastId_ = 0;
    std::map<qint64, Moment> moments_;
    std::unordered_map<TimerId, qint64> dueOf_;
};

} // namespace tovanel
