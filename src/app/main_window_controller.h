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
class MainView;

// Makes and manages the one main window: frameless and dark, its title row drawn by the program
// (the mark and the name at the left, the trailing controls at the right), moved and resized
// through the window manager. It widens the window, keeping it on its screen, when the main view
// needs more room, and gives that width back once the room is no longer needed. Closing hides the
// window; it lives as long as the process.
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
    // it back from. Without one it is minimised instead, and the first time that happens the user
    // is told that Tovanel keeps running, how to bring the window back and how to quit.
    void closeWindow();
    // Whether the desktop shows a tray; the desktop's own answer unless a test gives another.
    std::function<bool()> trayPresent;
    // How the one-time notice about closing without a tray is shown.
    Tell tell;
    // Sets the minimum width for the participants column and the face's buttons: widens the window
    // when it is narrower than that, and gives back a width it was widened by once less is needed.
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

    // A widening the window was given to make room, remembered so that it can be given back.
    struct Widening {
        // The frame before it, and the frame it made.
        QRect before;
        QRect after;
        bool operator==(const Widening&) const = default;
    };
    struct Fitted {
        QRect frame;
        std::optional<Widening> widening;
        bool operator==(const Fitted&) const = default;
    };
    // The frame for a minimum width of `width`. A window narrower than that is widened on its
    // screen; one that still stands as a widening left it, or was only moved since, goes back to the
    // width it had before (never below `width`). A window the user resized keeps its size.
    static Fitted refit(const QRect& frame, int width, const std::optional<QRect>& visible,
        const std::optional<Widening>& given);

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
    MainView* mainView_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    std::optional<Widening> widening_;
};

} // namespace tovanel
