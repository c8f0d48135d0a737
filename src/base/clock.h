#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <functional>

namespace tovanel {

// The one source of time. Due times, back-offs and deadlines use the monotonic reading, so setting
// the wall clock back never stalls a loop; the wall clock is only for what is shown or stored.
// Tests replace it with a fake they advance by hand, so nothing waits for real time.
class Clock {
public:
    using TimerId = quint64;

    virtual ~Clock() = default;

    virtual qint64 monotonicMs() const = 0;
    virtual QDateTime wallNow() const = 0;

    // Runs fn on the thread that owns the clock (the main thread) once monotonicMs() reaches
    // dueMs. Never calls fn from inside callAt itself, even when dueMs has passed already.
    virtual TimerId callAt(qint64 dueMs, std::function<void()> fn) = 0;
    // Forgets a timer that has not fired; unknown and fired ids are ignored.
    virtual void cancelTimer(TimerId id) = 0;

    static Clock& system();
};

} // namespace tovanel
