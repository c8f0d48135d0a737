#pragma once

#include "base/cancel.h"
#include "base/clock.h"

#include <QCoroTask>

namespace tovanel {

// Sleeps for ms on the clock. Ends at once when the token is cancelled, and then yields false;
// true means the whole time passed. A token already cancelled does not sleep at all.
QCoro::Task<bool> sleepFor(Clock& clock, qint64 ms, CancelToken token);

// The awaitable behind sleepFor, for code that must not allocate a task per wait.
class SleepAwaiter {
public:
    SleepAwaiter(Clock& clock, qint64 dueMs, CancelToken token);
    // GCC may copy an awaiter before suspending on it; a copy starts unhooked.
    SleepAwaiter(const SleepAwaiter& other);
    SleepAwaiter& operator=(const SleepAwaiter&) = delete;
    ~SleepAwaiter();

    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiter);
    bool await_resume();

private:
    void unhook();

    Clock& clock_;
    qint64 dueMs_;
    CancelToken token_;
    std::coroutine_handle<> waiter_;
    Clock::TimerId timer_ = 0;
    CancelToken::CallbackId callback_ = 0;
    bool resumed_ = false;
};

} // namespace tovanel
