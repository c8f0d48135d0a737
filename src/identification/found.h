#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace tovanel {

// An object a model found in a snapshot. Box and point are in thousandths of the picture, origin
// at the top-left, y downwards. Memory only.
struct Found {
    // As the model named it, trimmed of spaces; never empty.
    QString name;
    // Always inside 0…1000 on both axes, with a positive width and height.
    QRectF box;
    // The number of the rule the object meets, counting from 1; 0 for none, never negative.
    int rule = 0;
    // The model's point to click, as it gave it (not clipped); none when it gave no usable one.
    std::optional<QPointF> point;

    // Where acting aims, in thousandths: the point when it lies inside the box shrunk by a tenth of
    // its width and height on every side (a point at the very edge is more likely a model's slip
    // than the object's body), else the middle of the box. The inner box holds its left and top
    // edges, not its right and bottom ones.
    QPointF aim() const;
    // The aim mapped into a rectangle: the place an action on the object lands.
    QPointF center(const QRectF& in) const;

    // The same object seen twice: the names match whatever their letter case, and the boxes
    // overlap.
    bool sameObject(const Found& other) const;

    bool operator==(const Found&) const = default;
};

} // namespace tovanel
