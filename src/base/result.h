#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace tovanel {

// Either a value or a small failure value. Failures are values in this program: callers turn them
// into problem texts or notes instead of catching exceptions.
template <typename T, typename E> class Result {
    static_assert(!std::is_same_v<T, E>, "a result needs distinct value and failure types");

public:
    Result(T value)
        : v_(std::in_place_index<0>, std::move(value))
    {
    }
    Result(E failure)
        : v_(std::in_place_index<1>, std::move(failure))
    {
    }

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(v_); }
    T& value() & { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const E& failure() const { return std::get<1>(v_); }

    bool operator==(const Result&) const = default;

private:
    std::variant<T, E> v_;
};

} // namespace tovanel
