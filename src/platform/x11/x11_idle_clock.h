#pragma once

#include "platform/idle_clock.h"
#include "platform/x11/x11_connection.h"

namespace tovanel::x11 {

// The user's idle time from the MIT-SCREEN-SAVER extension, which every X server in use has.
class X11IdleClock final : public IdleClock {
public:
    explicit X11IdleClock(const Connection& connection);

    double handsStill() const override;

private:
    const Connection& connection_;
    bool available_ = false;
};

} // namespace tovanel::x11
