#pragma once

#include "model/area.h"
#include "model/behavior.h"

#include <QString>
#include <QUuid>

namespace tovanel {

// The behavior being made by the new-behavior steps, until it starts watching and becomes a
// Behavior. Deliberately without equality: every assignment of it is news to its views.
struct NewBehavior {
    BehaviorKind kind = BehaviorKind::translation;
    // The project it will join.
    QUuid project;
    // The area drawn for it.
    Area area;
    // Its proposed name.
    QString name;
    // The schedule's bounds in seconds, as in Behavior.
    double minSeconds = 3.0;
    double maxSeconds = 3.0;
};

} // namespace tovanel
