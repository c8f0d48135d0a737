#pragma once

#include "flags/flag_value.h"

#include <QDateTime>

namespace tovanel {

// A flag value a behavior published, with when the snapshot it was read from was taken.
struct FlagReading {
    FlagValue value;
    QDateTime taken;

    bool operator==(const FlagReading&) const = default;
};

} // namespace tovanel
