#pragma once

#include "base/detached.h"

#include <QCoroTask>

#include <coroutine>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace tovanel {

template <typename T> using RaceValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// What a race gives: index 0 when the first task ended first, 1 when the second did.
template <typename A, typename B> using RaceResult = std::variant<RaceValue<A>, RaceValue<B>>;

namespace detail {

template <typename V> struct RaceState {
    std::optional<V> result;
    std::coroutine_handle<> waiter;
};

template <std::size_t I, typename T, typename V>
Detached raceRun(QCoro::Task<T> task, std::shared_ptr<RaceState<V>> state)
{
    if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        if (state->result)
            co_return;
        state->result.emplace(std::in_place_index<I>);
    } else {
        auto value = co_await std::move(task);
        if (state->result)
            co_return;
        state->result.emplace(std::in_place_index<I>, std::move(value));
    }
    if (auto waiter = std::exchange(state->waiter, {}))
        waiter.resume();
}

template <typename V> class RaceAwaiter {
public:
    explicit RaceAwaiter(std::shared_ptr<RaceState<V>> state)
        : state_(std::move(state))
    {
    }
    // GCC may copy an awaiter before suspending on it; only the one that suspended owns the waiter.
    RaceAwaiter(const RaceAwaiter& other)
        : state_(other.state_)
    {
    }
    RaceAwaiter& operator=(const RaceAwaiter&) = delete;
    // A racing task that is destroyed while it waits must not be resumed by the late winner.
    ~RaceAwaiter()
    {
        if (suspended_)
            state_->waiter = {};
    }

    bool await_ready() const noexcept { return state_->result.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) noexcept
    {
        suspended_ = true;
        state_->waiter = waiter;
    }
    V await_resume() { return std::move(*state_->result); }

private:
    std::shared_ptr<RaceState<V>> state_;
    bool suspended_ = false;
};

} // namespace detail

// Waits for whichever of two running tasks ends first and resumes exactly once with its value; the
// other runs on and its end is ignored. Give the loser a token and cancel it when it should stop.
template <typename A, typename B>
QCoro::Task<RaceResult<A, B>> race(QCoro::Task<A> first, QCoro::Task<B> second)
{
    using V = RaceResult<A, B>;
    auto state = std::make_shared<detail::RaceState<V>>();
    detail::raceRun<0>(std::move(first), state);
    detail::raceRun<1>(std::move(second), state);
    co_return co_await detail::RaceAwaiter<V>(state);
}

} // namespace tovanel
