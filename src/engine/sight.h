#pragma once

#include "identification/found.h"

#include <QDateTime>
#include <QImage>
#include <QList>

namespace tovanel {

// A behavior's last look with what was found in it, shown on its face.
struct Sight {
    QImage image;
    QList<Found> found;
    QDateTime time;
};

} // namespace tovanel
