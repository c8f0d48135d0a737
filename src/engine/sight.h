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

    bool operator==(const Found&) const = default;
};

// A behavior's last look with what was found in it, shown on its face.
struct Sight {
    QImage image;
    QList<Found> found;
    QDateTime time;
};

} // namespace tovanel
