#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace tovanel {

// The terminate signal, heard on the main loop instead of ending the process where it stands: the
// signal handler only writes a byte to a socket pair, and the main loop reads it and runs the
// action, so pending documents are written by the program's normal way out.
//
// Until start-up is over, a signal the main loop has not heard within 0.5 s ends the process:
// loading a large store and building its views can hold the main thread far longer than a session
// manager waits, and nothing is written before then that could be left half-done (documents are
// written from the main loop, each through an atomic rename, and start-up's own fix-ups are made
// again at the next start). The rest of the second is left to the system, which takes a while to
// take back the memory of a very large store half loaded.
class TerminateSignal : public QObject {
    Q_OBJECT

public:
    // Installs the handler; call it first in main. False when the pair or handler cannot be made.
    static bool install();
    // Start-up is over: from now on the signal is heard on the main loop.
    static void started();

    // Runs heard on the main loop for every terminate signal, including one that came before.
    explicit TerminateSignal(std::function<void()> heard, QObject* parent = nullptr);

private:
    std::function<void()> heard_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace tovanel
