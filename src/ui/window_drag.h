#pragma once

#include <QPoint>
#include <QPointer>
#include <Qt>

class QWidget;

namespace tovanel {

// A press on a frameless window's title row or edge that may become a move or a resize. The window
// manager is asked only once the pointer has travelled a few pixels with the button still held: a
// quick click (a touchpad tap, a synthetic click) releases the button before the window manager
// takes the pointer, and the window would then follow the pointer with no button down and keep
// the keyboard from the program.
class WindowDrag {
public:
    // The press, at a point on the screen; no edges for a move.
    void press(QWidget* window, const QPoint& global, Qt::Edges edges = {});
    // The pointer moved to a point on the screen with these buttons held. True when a press was
    // waiting and the move or resize has now been handed to the window manager (or the press was
    // dropped because the button is no longer held): the event is then spent.
    bool moved(const QPoint& global, Qt::MouseButtons buttons);
    // The button came up: a waiting press ends without moving anything. True when one was waiting.
    bool released();
    bool waiting() const { return !window_.isNull(); }

private:
    QPointer<QWidget> window_;
    QPoint from_;
    Qt::Edges edges_;
};

} // namespace tovanel
