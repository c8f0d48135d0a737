#pragma once

#include "platform/activations.h"

#include <QObject>

#include <memory>

namespace tovanel::x11 {

// Hears the window manager change _NET_ACTIVE_WINDOW on the root window, over a connection of its
// own: the desktop's shared connection throws its events away. Main thread only.
class X11Activations final : public QObject, public Activations {
    Q_OBJECT

public:
    X11Activations();
    ~X11Activations() override;

    void listen(std::function<void()> changed) override;
    void stop() override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace tovanel::x11
