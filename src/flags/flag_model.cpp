#include "flags/flag_model.h"

namespace tovanel {

bool Requirement::operator==(const Requirement& other) const
{
    return read.key() == other.read.key() && test == other.test && detail == other.detail
        && value == other.value;
}

} // namespace tovanel
