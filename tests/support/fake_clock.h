#pragma once

#include "base/clock.h"

#include <QTimeZone>

#include <map>

namespace tovanel {

// A clock that stands still until the test moves it. advanceMs fires due timers in time order,
// each with the clock set to its own due time, so code that re-arms from a timer sees the right now.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime wall = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));

    qint64 monotonicMs() const override { return nowMs_; }
    QDateTime wallNow() const override { return wall_.addMSecs(nowMs_); }
    TimerId callAt(qint64 dueMs, std::function<void()> fn) override;
    void cancelTimer(TimerId id) override;

    void advanceMs(qint64 ms);
    // Moves the wall clock alone, as a user setting the system time would.
    void setWall(const QDateTime& wall);
    std::size_t pendingTimers() const { return timers_.size(); }
    // Every timer ever set, fired or not: how often the code under test asked to be woken.
    std::size_t timersSet() const { return std::size_t(lastId_); }

private:
    qint64 nowMs_ = 0;
    QDateTime wall_;
    TimerId lastId_ = 0;
    // (due, id) keeps timers with one due time in the order they were set.
    std::map<std::pair<qint64, TimerId>, std::function<void()>> timers_;
};

} // namespace tovanel
