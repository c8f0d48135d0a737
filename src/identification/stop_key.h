#pragma once

#include <functional>

namespace tovanel {

// The key that stops all acting. The key monitors are not built yet; install() keeps its place at
// start-up and the action is already the one it will run.
class StopKey {
public:
    explicit StopKey(std::function<void()> stop)
        : stop_(std::move(stop))
    {
    }
    void install() { }

private:
    std::function<void()> stop_;
};

} // namespace tovanel
