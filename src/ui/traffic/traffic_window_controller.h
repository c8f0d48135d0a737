#pragma once

#include <QPointer>
#include <QWidget>

namespace tovanel {

class TrafficLog;

// The traffic window over the run's traffic log. Its list is not built yet: the window exists, is
// kept when closed and is shown again, as the controller expects.
class TrafficWindowController {
public:
    explicit TrafficWindowController(TrafficLog* traffic);
    ~TrafficWindowController();

    QWidget* window() const { return window_; }
    void showWindow();

private:
    TrafficLog* traffic_ = nullptr;
    QPointer<QWidget> window_;
};

} // namespace tovanel
