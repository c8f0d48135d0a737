#pragma once

#include "base/cancel.h"

#include <QCoroTask>

namespace tovanel {

class Clock;
class FrontWindow;
struct WindowInfo;

// Brings the window forward and waits until it really is the window in use, and for keys also
// holds the keyboard focus: asks the window manager once, then looks up to 15 times, 40 ms apart.
// True as soon as it is, false when it still is not after the last look (about 0.6 s). A cancelled token does
// not end the looking; the looks then simply come without the pause, so the answer is still a real one. Main
// thread only; the front window must outlive the task.
QCoro::Task<bool> bringForward(
    FrontWindow& front, WindowInfo window, Clock& clock, CancelToken token, bool forKeys = false);

} // namespace tovanel
