#pragma once

#include "platform/idle_clock.h"
#include "platform/raw_input.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace tovanel::x11 {

class Connection;

// Listens to the X server's raw input (XInput 2 raw events on the root window) over a connection
// of its own. It never grabs anything, so every key still reaches the program it was meant for.
// From that stream it hears the stop key in every program and keeps the time of the user's own
// last input: events of the XTEST devices, which this program's posted input comes from, never
// count as the user touching anything. Without XInput 2 the hands clock falls back to the
// screen saver's idle time. Main thread only.
class X11RawInput final : public QObject, public IdleClock, public StopKeyListener {
    Q_OBJECT

public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // `lastPosted` tells when this program last posted input, for the fallback clock.
    explicit X11RawInput(std::function<std::optional<TimePoint>()> lastPosted = {});
    ~X11RawInput() override;

    double handsStill() const override;

    void listen(std::function<void()> heard) override;
    bool heardEverywhere() const override;
    std::optional<QString> whyNotEverywhere() const override;

    // Whether raw events are coming in.
    bool listening() const;
    // Reads every event that has arrived, now rather than when the event loop gets to it.
    void pump() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace tovanel::x11
