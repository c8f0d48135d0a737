#include "identification/found.h"

namespace tovanel {

QPointF Found::aim() const
{
    const double dx = box.width() / 10;
    const double dy = box.height() / 10;
    if (point && point->x() >= box.left() + dx && point->x() < box.right() - dx
        && point->y() >= box.top() + dy && point->y() < box.bottom() - dy)
        return *point;
    return box.center();
}

QPointF Found::center(const QRectF& in) const
{
    const QPointF c = aim();
    return { in.x() + in.width() * c.x() / 1000, in.y() + in.height() * c.y() / 1000 };
}

bool Found::sameObject(const Found& other) const
{
    return name.compare(other.name, Qt::CaseInsensitive) == 0 && box.intersects(other.box);
}

} // namespace tovanel
