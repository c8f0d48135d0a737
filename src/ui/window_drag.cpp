/*
 * Holds a press until the pointer has travelled Qt's drag distance with the left button down, then
 * starts one system move or resize; a null window pointer means that nothing is waiting.
 */
#include "ui/window_drag.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace tovanel {

void WindowDrag::press(QWidget* window, const QPoint& global, Qt::Edges edges)
{
    window_ = window;
    from_ = global;
    edges_ = edges;
}

bool WindowDrag::moved(const QPoint& global, Qt::MouseButtons buttons)
{
    if (!window_)
        return false;
    if (!(buttons & Qt::LeftButton)) {
        window_.clear();
        return true;
    }
    if ((global - from_).manhattanLength() < QApplication::startDragDistance())
        return true;
    QWindow* handle = window_->windowHandle();
    // Cleared before the handover, so one press starts at most one move or resize.
    window_.clear();
    if (!handle)
        return true;
    if (edges_)
        handle->startSystemResize(edges_);
    else
        handle->startSystemMove();
    return true;
}

bool WindowDrag::released()
{
    const bool was = waiting();
    window_.clear();
    return was;
}

} // namespace tovanel
