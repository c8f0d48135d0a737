#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace tovanel {

// An object a model found in a snapshot. Box and point are in thousandths of the picture, origin
// at the top-left, y downwards.
struct Found {
    QString name;
    QRectF box;
    // The number of the rule the object meets, counting from 1; 0 for none.
    int rule = 0;
    std::optional<QPointF> point;

    // Where acting aims, in thousandths: the point when it lies inside the box shrunk by a tenth of
    // its width and height on every side (a point on the box's very edge is more likely a model's
    // slip than the object), else the middle of the box.
    QPointF aim() const;
    // The aim mapped into a rectangle: the place an action on the object lands.
    QPointF center(const QRectF& in) const;

    bool operator==(const Found&) const = default;
};

inline QPointF Found::aim() const
{
    const double dx = box.width() / 10;
    const double dy = box.height() / 10;
    if (point && point->x() >= box.left() + dx && point->x() <= box.right() - dx
        && point->y() >= box.top() + dy && point->y() <= box.bottom() - dy)
        return *point;
    return box.center();
}

inline QPointF Found::center(const QRectF& in) const
{
    const QPointF c = aim();
    return { in.x() + in.width() * c.x() / 1000, in.y() + in.height() * c.y() / 1000 };
}

// A behavior's last look with what was found in it, shown on its face.
struct Sight {
    QImage image;
    QList<Found> found;
    QDateTime time;
};

} // namespace tovanel
