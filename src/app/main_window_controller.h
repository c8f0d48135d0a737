#pragma once

#include "app/alerts.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QMenuBar;
class QWidget;

namespace tovanel {

class AppController;

// Makes and manages the one main window: frameless and dark, its title row drawn by the program
// (the mark and the name at the left, the trailing controls at the right), moved and resized
// through the window manager. It only ever widens the window when the main view needs more room.
// Closing hides the window; it lives as long as the process.
class MainWindowController : public QObject {
    Q_OBJECT

public:
    static constexpr int firstWidth = 1216;
    static constexpr int firstHeight = 800;
    static constexpr int minimumHeight = 520;
    static constexpr int titleRowHeight = 38;
    // The key of the saved frame in the program's settings file.
    static inline const QString frameKey = QStringLiteral("Tovanel.main");

    explicit MainWindowController(AppController* controller, QObject* parent = nullptr);
    ~MainWindowController() override;

    QWidget* window() const;

    // Shows the window, brings it forward and gives it the keyboard.
    void showWindow();
    void hideWindow();
    // As the window manager's close would: the window hides while the desktop has a tray to bring
    // it back from. Without one it is minimised to the task list instead, and the first time that
    // happens the user is told that Tovanel keeps running.
    void closeWindow();
    // Whether the desktop shows a tray; the desktop's own answer unless a test gives another.
    std::function<bool()> trayPresent;
    // How the one-time notice about closing without a tray is shown.
    Tell tell;
    // Raises the minimum width for the participants column and the face's buttons, and widens
    // the window when it is narrower than that.
    void fit(bool columnOpen, double buttons);
    // The hosted content fills the window.
    void keepContentFitted();
    // Puts the main menu into the title row, replacing the one there.
    void setMenuBar(QMenuBar* menuBar);
    QMenuBar* menuBar() const { return menuBar_; }

    // The minimum width for the column and buttons.
    static int minimumWidth(bool columnOpen, double buttons);
    // frame widened to width, keeping its origin and height; when it would pass the right edge of
    // the visible area it grows to the left instead, but never past the visible area's left edge.
    static QRect widened(const QRect& frame, int width, const std::optional<QRect>& visible);

    // Saves the frame now (the window also saves it whenever it moves or changes size).
    void saveFrame() const;

private:
    class Window;

    // Minimises the window instead of hiding it, telling the user so the first time.
    void putAway();
    class TitleRow;

    AppController* controller_ = nullptr;
    Window* window_ = nullptr;
    TitleRow* titleRow_ = nullptr;
    QWidget* content_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
};

} // namespace tovanel
