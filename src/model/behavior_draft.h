#pragma once

#include "model/area.h"
#include "model/behavior.h"
#include "rules/compiled.h"
#include "rules/not_in_use.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace tovanel {

// The settings of one existing behavior while its settings page is open; written back into the
// behavior when the page is saved.
struct BehaviorDraft {
    // The behavior being edited.
    QUuid id;
    BehaviorKind kind = BehaviorKind::translation;
    QString name;
    Area area;
    double minSeconds = 3.0;
    double maxSeconds = 3.0;
    QString instructions;
    NotInUse notInUse = NotInUse::bringForward;
    // Looks only when a look is asked of it.
    bool onDemand = false;
    // Rules compiled by a training started from the draft; none when the draft is made.
    std::optional<Compiled> compiled;

    bool operator==(const BehaviorDraft&) const = default;
};

} // namespace tovanel
