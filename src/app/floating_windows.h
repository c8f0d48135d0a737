#pragma once

#include "base/id_hash.h"
#include "ui/window_drag.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <optional>

class QTimer;

namespace tovanel {

class Activations;
class AppController;
class FloatingView;
class FrontWindow;
class Windows;
struct FloatingPlace;

// A translation behavior's floating window: a frameless tool window that shows the behavior's
// floating view. It never takes the focus when it is shown, only when clicked; it is moved and
// resized through the window manager, and closing it from outside only hides it.
class FloatingPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 200;
    static constexpr int minimumHeight = 160;

    FloatingPanel(AppController* controller, const QUuid& behavior, const FloatingPlace& place);
    ~FloatingPanel() override;

    const QUuid& behavior() const { return behavior_; }
    FloatingView* view() const { return view_; }
    bool onTop() const { return onTop_; }
    // Keeps the panel above normal windows, or not, without hiding it.
    void setOnTop(bool on);
    // The window's title for the window manager, set only when it differs.
    void retitle(const QString& name);
    // Ordered front without taking the focus, when it is not visible.
    void showQuietly();
    // Brought forward with the focus.
    void bringForward();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void frameChanged();

    QPointer<AppController> controller_;
    QUuid behavior_;
    FloatingView* view_ = nullptr;
    bool onTop_ = false;
    bool placing_ = true;
    QTimer* resized_ = nullptr;
    WindowDrag resize_;
};

// Every floating window of the run: it opens them (also at launch, where they were left), closes
// them, keeps their places in their behaviors, and makes them follow the window each behavior
// watches: while this program is in front every panel shows; while another is, a panel of a
// behavior that watches a window shows only while that window is the one in use. The follower runs
// every half second and at every change of the window in use, only while a panel is open.
class FloatingWindows : public QObject {
    Q_OBJECT

public:
    // The window system, as far as following needs it; without it (offscreen) a panel of a
    // behavior that watches a window hides whenever another program is in front.
    struct Desktop {
        const Windows* windows = nullptr;
        const FrontWindow* front = nullptr;
        Activations* activations = nullptr;
    };

    static constexpr int followMs = 500;
    static constexpr int cascade = 28;

    // Between the main window and a panel placed beside it.
    static constexpr int besideGap = 8;

    // The first place of a panel: beside the main window's frame where the main screen's visible
    // area has room for it (right, else left), else inside its top right corner; without a main
    // window inside the screen's visible area, or else a fixed rectangle. Each open panel moves it
    // a step outwards and down. Qt's global coordinates, y down.
    static QRectF firstFrame(
        const std::optional<QRectF>& main, const std::optional<QRectF>& screen, int open);
    // Whether some visible area overlaps the frame shrunk by 20 on every side.
    static bool fits(const QRectF& frame, const QList<QRectF>& visible);

    // The controller outlives this object.
    explicit FloatingWindows(AppController* controller);
    ~FloatingWindows() override;

    void setDesktop(Desktop desktop) { desktop_ = desktop; }

    // Reopens the panel of every translation behavior whose place is open, without the focus.
    void restore();
    // Brings the behavior's panel forward, or opens it.
    void floatWindow(const QUuid& id);
    // Closes the panel and marks its place closed; frame and on-top stay for the next time.
    void close(const QUuid& id);
    void setOnTop(const QUuid& id, bool on);
    // Selects the behavior in the main window and shows the main window.
    void openMain(const QUuid& id);

    // The panel open for the behavior, if any.
    FloatingPanel* panel(const QUuid& id) const;
    int openCount() const { return int(windows_.size()); }
    // Whether the follower runs.
    bool watching() const;
    // One round of following, as the timer runs it.
    void follow();

private:
    friend class FloatingPanel;

    QRectF firstFrame() const;
    bool fits(const QRectF& frame) const;
    void add(const QUuid& id, const FloatingPlace& place);
    // Hides a panel taken out of windows_ and deletes it once the event loop comes back.
    void release(FloatingPanel* panel);
    void startWatching();
    void stopWatchingIfIdle();
    void moved(const QUuid& id, const QRectF& frame);
    bool weAreInFront() const;

    AppController* controller_ = nullptr;
    Desktop desktop_;
    // The open panels; this object owns them.
    IdHash<FloatingPanel*> windows_;
    // Closed panels whose deletion waits for the event loop (a press inside one may still be
    // running); owned here too, so that none outlives what it shows.
    QList<QPointer<FloatingPanel>> closing_;
    QTimer* watch_ = nullptr;
    bool listening_ = false;
};

} // namespace tovanel
