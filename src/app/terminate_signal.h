#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace tovanel {

// The terminate signal, heard on the main loop instead of ending the process where it stands: the
// signal handler only writes a byte to a socket pair, and the main loop reads it and runs the
// action, so pending documents are written by the program's normal way out.
class TerminateSignal : public QObject {
    Q_OBJECT

public:
    // Installs the handler; call it first in main, so a signal that comes during start-up waits
    // in the pipe instead of killing the process. False when the pair or handler cannot be made.
    static bool install();

    // Runs heard on the main loop for every terminate signal, including one that came before.
    explicit TerminateSignal(std::function<void()> heard, QObject* parent = nullptr);

private:
    std::function<void()> heard_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace tovanel
