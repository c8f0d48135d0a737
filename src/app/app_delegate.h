#pragma once

#include "app/alerts.h"
#include "app/floating_windows.h"
#include "update/update_controller.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <QAction>
class QMenuBar;

namespace tovanel {

class Capture;
class IdleClock;
class StopKeyListener;
class Windows;
class FrontWindow;
class Input;
class Covering;

class AppController;
class KeyVault;
class FreedMemory;
class MainWindowController;
class StatusItemController;
class TerminateSignal;

// Builds the running program at launch in a fixed order, keeps the application controller, the
// main window's controller and the tray item's controller for the life of the process, builds the
// main menu, decides whether a quit may go on, and writes what the store holds when the program
// ends. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    struct Surroundings {
        // Where the store key is kept.
        KeyVault* vault = nullptr;
        // The data folder; none when the system names no place for it.
        std::optional<QString> dataFolder;
        // Where the watches take their snapshots; none where no window system can be read.
        const Capture* capture = nullptr;
        // How long the keyboard and mouse have been still; none where it cannot be read.
        const IdleClock* idleClock = nullptr;
        // Where the stop key is heard in other programs; none where it cannot be.
        StopKeyListener* stopKeyListener = nullptr;
        // What acting works through and the floating windows follow; none where there is no window
        // system to read or act in.
        const Windows* windows = nullptr;
        FrontWindow* frontWindow = nullptr;
        Input* input = nullptr;
        // Tells the floating windows when another window comes to the front.
        Activations* activations = nullptr;
        // Tells the mark when the main window lies wholly under other programs' windows, so that no
        // frames are drawn for it; none where there is no window system to ask.
        Covering* covering = nullptr;
        Tell tell = Alerts::tellModally;
        Confirm confirm = Alerts::askModally;
        Offer offer = Alerts::offer;
    };

    explicit AppDelegate(Surroundings surroundings, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The start-up. False when the program cannot go on (the store key could not be had); the
    // user has been told and the application asked to end with a failure.
    bool launch();

    // The whole main menu, in the interface language.
    QMenuBar* buildMainMenu();

    // Every way of quitting goes through here: the training may ask first unless the program is
    // leaving regardless.
    void requestQuit();
    // Whether a quit may go on now.
    bool shouldTerminate();
    // Writes what the store still holds; runs as the application ends.
    void willTerminate();
    // A later start, or a click on the tray icon, asked for the program.
    void reopen();
    // Power-off or the terminate signal: no question, and the quit follows.
    void leaveRegardless();

    AppController* controller() const { return controller_.get(); }
    MainWindowController* mainWindow() const { return mainWindow_.get(); }
    StatusItemController* statusItem() const { return statusItem_.get(); }
    QAction* checkItem() const { return checkItem_; }
    bool leavingRegardless() const { return leavingRegardless_; }

private Q_SLOTS:
    void prepareForShutdown(bool starting);

private:
    void refreshUpdateItem();
    void tellSetAside();

    Surroundings surroundings_;
    std::unique_ptr<AppController> controller_;
    std::unique_ptr<MainWindowController> mainWindow_;
    std::unique_ptr<StatusItemController> statusItem_;
    QPointer<QAction> checkItem_;
    // The update row read when the application menu last opened.
    std::optional<UpdateMenuRow> updateRow_;
    std::unique_ptr<TerminateSignal> terminateSignal_;
    std::unique_ptr<FreedMemory> freedMemory_;
    bool leavingRegardless_ = false;
};

} // namespace tovanel
