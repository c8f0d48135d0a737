// Waiting in the tests on a real desktop. The X server, the window manager and other processes act
// in their own time, and a CI machine may be loaded far beyond a developer's: a test waits for the
// event it means, turning the event loop meanwhile, and the ceiling only keeps a broken test from
// hanging; it is never what a test measures.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace tovanel {

// How long a test waits for anything another process, the X server or the window manager does.
constexpr int patienceMs = 60'000;

// Whether the condition came to hold, checked again and again for up to `patienceMs`.
template <typename Condition> bool eventually(Condition condition)
{
    const QDeadlineTimer deadline(patienceMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

} // namespace tovanel
