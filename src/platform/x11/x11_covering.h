#pragma once

#include "platform/covering.h"

#include <QObject>

#include <memory>

namespace tovanel::x11 {

class Connection;
class X11FrontWindow;

// Hears the window manager's windows move, restack, show and go on the desktop's connection, and after
// each burst of changes works the answers out once from the stacking order, as the covering test reads
// it. Main thread only.
class X11Covering final : public QObject, public Covering {
    Q_OBJECT

public:
    X11Covering(const Connection& connection, const X11FrontWindow& front);
    ~X11Covering() override;

    bool hidden(quint32 window, const QRect& inWindow) override;
    void setChanged(std::function<void()> changed) override;

private:
    struct Impl;
    // Listens from the first question on: a run that never shows a mark hears nothing.
    void listen();
    // One working out after all the changes heard in one turn of the event loop.
    void changed();
    void workOut();

    std::unique_ptr<Impl> d_;
};

} // namespace tovanel::x11
