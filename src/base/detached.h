#pragma once

#include <coroutine>
#include <exception>

namespace tovanel {

// A coroutine that starts at once and frees itself when it ends; nobody awaits it. Used inside
// src/base/ to run a child task beside its parent. An exception escaping it is a programming error.
struct Detached {
    struct promise_type {
        Detached get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept { }
        void unhandled_exception() noexcept { std::terminate(); }
    };
};

} // namespace tovanel
