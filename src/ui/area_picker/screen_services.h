#pragma once

#include <functional>

namespace tovanel {

class Capturer;
class FrontWindow;
class Windows;

// The window system as the area picker and the outlines see it. The program installs it once at
// launch from its X11 desktop; the widgets library cannot reach the X11 layer itself, and the
// callers of the picker and the outlines have no reason to carry these through.
struct ScreenServices {
    const Windows* windows = nullptr;
    Capturer* capturer = nullptr;
    const FrontWindow* front = nullptr;
    // Whether a compositing manager draws the screen, so a translucent window shows what lies
    // beneath it. Without one the picker dims a still picture of the screen taken when it opens.
    std::function<bool()> composited;

    // What install() was last given; all empty before.
    static const ScreenServices& installed();
    static void install(ScreenServices services);
};

} // namespace tovanel
