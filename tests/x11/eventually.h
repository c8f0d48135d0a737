#pragma once

#include <QThread>

namespace tovanel {

// The window manager and the other programs act in their own time: wait for a condition, checking
// it again and again, but never for ever.
template <typename Condition> bool eventually(Condition condition)
{
    for (int attempt = 0; attempt < 400; ++attempt) {
        if (condition())
            return true;
        QThread::msleep(25);
    }
    return condition();
}

} // namespace tovanel
