#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace tovanel {

class AppController;
class Exploration;
class ExploreView;

// The window of the running exploration, made with it by the application controller. Closing the
// window runs onClose, which stops and forgets the exploration. Its frame is kept between runs.
class ExploreWindowController {
public:
    // The key of the saved frame in the program's settings file.
    static inline const QString frameKey = QStringLiteral("Tovanel.exploring");

    ExploreWindowController(
        AppController* controller, Exploration* exploration, std::function<void()> onClose);
    ~ExploreWindowController();

    QWidget* window() const;
    ExploreView* view() const { return view_; }
    void showWindow();
    // Brings the window forward and gives it the keyboard.
    void bringForward();
    // Closes the window without running onClose.
    void close();

private:
    class Window;
    QPointer<Window> window_;
    ExploreView* view_ = nullptr;
};

} // namespace tovanel
