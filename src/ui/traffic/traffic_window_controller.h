#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace tovanel {

class TrafficLog;
class TrafficView;

// The traffic window over the run's traffic log. Closing the window only hides it, so the request
// and picture chosen are still there when it is shown again. Its frame is kept between runs.
class TrafficWindowController {
public:
    // The key of the saved frame in the program's settings file.
    static inline const QString frameKey = QStringLiteral("Tovanel.traffic");

    explicit TrafficWindowController(TrafficLog* traffic);
    ~TrafficWindowController();

    QWidget* window() const;
    TrafficView* view() const { return view_; }
    void showWindow();

private:
    class Window;
    QPointer<Window> window_;
    TrafficView* view_ = nullptr;
};

} // namespace tovanel
