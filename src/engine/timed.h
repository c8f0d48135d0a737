#pragma once

#include "text/said.h"

#include <QtGlobal>

#include <optional>

namespace tovanel {

// The timer of one timed rule of a watching behavior, shared by the timer loop and the rule's run.
struct Timed {
    // When the timer is next due (monotonic).
    qint64 nextMs = 0;
    // A run of the rule is under way.
    bool busy = false;
    // How often the timer came due while the rule was busy, since that was last told.
    int overlapped = 0;
    // The reason of the last skip logged for the rule; a skip for the same reason is not logged
    // again. None at first and after the rule acted.
    std::optional<Said> lastSkip;
};

} // namespace tovanel
