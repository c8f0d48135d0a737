#pragma once

#include "rules/every.h"
#include "rules/step.h"

#include <QList>

#include <optional>

namespace tovanel {

// A command to be done now in a behavior's area: told in the training conversation, or ordered
// while exploring.
namespace Commands {

struct Parsed {
    QList<Step> steps;
    // Wait until the user's keyboard and mouse are still before acting.
    bool waitsForHands = false;
    // Repeat on this timer after the first run.
    std::optional<Every> every;

    bool operator==(const Parsed&) const = default;
};

} // namespace Commands

} // namespace tovanel
