#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tovanel {

class AppController;
class Exploration;

// The window of the running exploration. Its conversation view is not built yet; the window
// already runs onClose when it is closed, as the controller expects.
class ExploreWindowController {
public:
    ExploreWindowController(
        AppController* controller, Exploration* exploration, std::function<void()> onClose);
    ~ExploreWindowController();

    QWidget* window() const;
    void showWindow();
    // Brings the window forward and gives it the keyboard.
    void bringForward();
    // Closes the window without running onClose.
    void close();

private:
    class Window;
    AppController* controller_ = nullptr;
    Exploration* exploration_ = nullptr;
    QPointer<Window> window_;
};

} // namespace tovanel
