#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QIcon;
class QMenu;
class QObject;
class QSystemTrayIcon;

namespace tovanel {

class AppController;
class AppModel;

// A menu item that runs a function when chosen.
QAction* closureMenuItem(const QString& title, QObject* parent, std::function<void()> run);

// The program's icon in the desktop's tray (notification area) for as long as it runs: the mark,
// a tooltip that counts what is watching and acting, and a menu of the few actions that matter
// when the main window is out of sight. A desktop without a tray shows nothing and says nothing.
class StatusItemController : public QObject {
    Q_OBJECT

public:
    // quit asks the program to end, as its own Quit does.
    StatusItemController(AppController* controller, std::function<void()> quit, QObject* parent = nullptr);
    ~StatusItemController() override;

    // None when the desktop has no tray.
    QSystemTrayIcon* item() const { return item_; }
    QMenu* menu() const { return menu_; }

    // Redraws the icon with the mark's nine levels, when they differ from the ones shown, and
    // refreshes the tooltip. Called on the animation's shell frames only.
    void show(const QList<double>& levels);
    // The tooltip's text.
    QString counts() const;
    static QString counts(const AppModel& model);
    // The tray's picture of the mark with the given levels.
    static QIcon trayIcon(const QList<double>& levels);
    // Builds the menu's rows anew, as just before it opens.
    void menuNeedsUpdate();

private:
    AppController* controller_ = nullptr;
    std::function<void()> quit_;
    QSystemTrayIcon* item_ = nullptr;
    QMenu* menu_ = nullptr;
    QString tooltip_;
    QList<double> shownLevels_;
};

} // namespace tovanel
