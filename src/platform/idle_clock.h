#pragma once

namespace tovanel {

// How long the user's hands have been off the keyboard and the mouse.
class IdleClock {
public:
    virtual ~IdleClock() = default;

    // Seconds since the user last used the keyboard or the mouse, as the window system counts
    // them. When it cannot tell, 0: acting that waits for still hands then waits rather than
    // typing into the user's work.
    virtual double handsStill() const = 0;
};

} // namespace tovanel
