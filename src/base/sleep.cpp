#include "base/sleep.h"

namespace tovanel {

SleepAwaiter::SleepAwaiter(Clock& clock, qint64 dueMs, CancelToken token)
    : clock_(clock)
    , dueMs_(dueMs)
    , token_(std::move(token))
{
}

SleepAwaiter::SleepAwaiter(const SleepAwaiter& other)
    : clock_(other.clock_)
    , dueMs_(other.dueMs_)
    , token_(other.token_)
{
}

SleepAwaiter::~SleepAwaiter()
{
    // A task destroyed while it sleeps must leave no timer or callback that would resume a dead frame.
    unhook();
}

bool SleepAwaiter::await_ready() const noexcept
{
    return token_.isCancelled();
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> waiter)
{
    waiter_ = waiter;
    // Whichever comes first resumes the task, exactly once; the other is unhooked on resumption.
    timer_ = clock_.callAt(dueMs_, [this] {
        timer_ = 0;
        if (!resumed_) {
            resumed_ = true;
            waiter_.resume();
        }
    });
    callback_ = token_.onCancel([this] {
        callback_ = 0;
        if (!resumed_) {
            resumed_ = true;
            waiter_.resume();
        }
    });
}

bool SleepAwaiter::await_resume()
{
    unhook();
    return !token_.isCancelled();
}

void SleepAwaiter::unhook()
{
    if (timer_ != 0) {
        clock_.cancelTimer(timer_);
        timer_ = 0;
    }
    if (callback_ != 0) {
        token_.removeCallback(callback_);
        callback_ = 0;
    }
}

QCoro::Task<bool> sleepFor(Clock& clock, qint64 ms, CancelToken token)
{
    co_return co_await SleepAwaiter(clock, clock.monotonicMs() + std::max<qint64>(ms, 0), std::move(token));
}

} // namespace tovanel
