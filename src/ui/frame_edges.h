#pragma once

#include <QPoint>
#include <QSize>
#include <Qt>

namespace tovanel {

// The edges of a window without the window manager's frame that lie within `grip` pixels of a
// point in the window's own coordinates: where a press asks the window manager to resize it.
inline Qt::Edges edgesAt(const QPoint& at, const QSize& size, int grip)
{
    Qt::Edges edges;
    if (at.x() < grip)
        edges |= Qt::LeftEdge;
    if (at.x() >= size.width() - grip)
        edges |= Qt::RightEdge;
    if (at.y() < grip)
        edges |= Qt::TopEdge;
    if (at.y() >= size.height() - grip)
        edges |= Qt::BottomEdge;
    return edges;
}

} // namespace tovanel
