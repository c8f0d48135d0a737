#pragma once

#include "text/said.h"

namespace tovanel {

// Why rules could not be made, or why a timed rule's own look found nothing to go on; told to the
// user in both languages.
struct CompileFailure {
    Said why;

    bool operator==(const CompileFailure&) const = default;
};

} // namespace tovanel
