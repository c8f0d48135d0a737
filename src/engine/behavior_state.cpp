#include "engine/behavior_state.h"

namespace tovanel {

bool BehaviorState::operator==(const BehaviorState& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::watching:
        return lastSnapshot == other.lastSnapshot;
    case Kind::cannot:
        return failure == other.failure;
    case Kind::paused:
        return true;
    }
    return true;
}

} // namespace tovanel
