#pragma once

#include <functional>

namespace tovanel {

// Tells when another window comes into use: the window system's active window changed, in this
// program or in any other.
class Activations {
public:
    virtual ~Activations() = default;

    // `changed` runs on the main thread after each change until stop(); a second call replaces it.
    virtual void listen(std::function<void()> changed) = 0;
    // Nothing is heard or run any more, and nothing is read from the window system.
    virtual void stop() = 0;
};

} // namespace tovanel
