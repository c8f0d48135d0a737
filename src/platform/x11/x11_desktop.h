#pragma once

#include "platform/activations.h"
#include "platform/capturer.h"
#include "platform/covering.h"
#include "platform/front_window.h"
#include "platform/idle_clock.h"
#include "platform/input.h"
#include "platform/raw_input.h"
#include "platform/windows.h"

#include <memory>

namespace tovanel::x11 {

class Connection;
class X11Windows;
class X11Capturer;
class X11FrontWindow;
class X11Input;
class X11RawInput;
class X11Activations;
class X11Covering;

// Everything the program asks of the X server, over one connection of its own.
class Desktop {
public:
    // Nothing when there is no X server to talk to.
    static std::unique_ptr<Desktop> open();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    const Windows& windows() const;
    Capturer& capturer();
    const FrontWindow& frontWindow() const;
    FrontWindow& frontWindow();
    // How long the user's own hands have been still; this program's posted input never counts.
    const IdleClock& idleClock() const;
    Input& input();
    StopKeyListener& stopKeyListener();
    // Changes of the window in use.
    Activations& activations();
    // Whether this program's windows lie wholly under other programs' windows.
    Covering& covering();

private:
    Desktop();
    // Declared first, so it is closed last.
    std::unique_ptr<Connection> connection_;
    std::unique_ptr<X11Windows> windows_;
    std::unique_ptr<X11Capturer> capturer_;
    std::unique_ptr<X11FrontWindow> front_;
    std::unique_ptr<X11RawInput> raw_;
    std::unique_ptr<X11Input> input_;
    std::unique_ptr<X11Activations> activations_;
    // After the window in use, whose readers it shares.
    std::unique_ptr<X11Covering> covering_;
};

} // namespace tovanel::x11
