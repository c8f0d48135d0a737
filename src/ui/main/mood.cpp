#include "ui/main/mood.h"

#include "ui/main/mark.h"

namespace tovanel {

Mood::Mood(QObject* parent)
    : QObject(parent)
    , levels_(Mark::full())
{
}

void Mood::setDancing(bool on)
{
    if (on == dancing_)
        return;
    dancing_ = on;
    levels_ = on ? Levels(9, 0.28) : Mark::full();
    restart();
}

void Mood::configure(bool animate, bool keepingAwake)
{
    if (configured_ && animate == animate_ && keepingAwake == keepingAwake_)
        return;
    configured_ = true;
    animate_ = animate;
    keepingAwake_ = keepingAwake;
    restart();
}

void Mood::restart()
{
    if (onShellFrame_)
        onShellFrame_(levels_);
}

} // namespace tovanel
