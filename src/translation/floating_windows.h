#pragma once

namespace tovanel {

class AppController;

// The floating translation windows. Not built yet: restore() keeps its place at start-up.
class FloatingWindows {
public:
    // The controller outlives this object.
    explicit FloatingWindows(AppController* controller)
        : controller_(controller)
    {
    }
    // Reopens the floating window of every translation behavior whose place is open.
    void restore() { }

private:
    AppController* controller_ = nullptr;
};

} // namespace tovanel
