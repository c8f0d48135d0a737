#pragma once

#include <QtGlobal>

#include <functional>

class QRect;

namespace tovanel {

// Whether a part of one of this program's windows can be seen at all, or lies wholly under other
// programs' windows. The window system does not say so on its own (every top-level window is
// redirected for capture, so none is ever reported obscured), so it is worked out from the stacking
// order each time the windows change, and kept between changes.
class Covering {
public:
    virtual ~Covering() = default;

    // Whether the rectangle of the window (its native number) lies wholly under other programs'
    // windows. The rectangle is in the window's own device pixels, from its top left corner, so that
    // it needs no knowledge of the screen's scale and stays the same question while the window
    // moves. Answered from what was worked out at the last change, without asking the window system,
    // so it may be asked on every frame; a question not yet worked out, and anything unsure, is
    // answered "not hidden". Main thread only.
    virtual bool hidden(quint32 window, const QRect& inWindow) = 0;
    // Called after the answers were worked out anew and one of them changed, so that whoever asked
    // asks again; only the questions asked again then are worked out from there on. Nobody needs to
    // ask in between.
    virtual void setChanged(std::function<void()> changed) = 0;
};

} // namespace tovanel
