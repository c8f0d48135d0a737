#pragma once

#include "capture/capture_failure.h"

#include <QDateTime>

#include <optional>

namespace tovanel {

// What a behavior is doing, as its face and the readers that wait for it see it.
struct BehaviorState {
    enum class Kind {
        // Watching; `lastSnapshot` is when its last snapshot was taken, none before the first.
        watching,
        // Its last snapshot failed, for `failure`.
        cannot,
        // It exists but does not watch.
        paused,
    };

    Kind kind = Kind::paused;
    std::optional<QDateTime> lastSnapshot;
    CaptureFailure failure;

    static BehaviorState watching(std::optional<QDateTime> lastSnapshot = std::nullopt)
    {
        return { Kind::watching, std::move(lastSnapshot), {} };
    }
    static BehaviorState cannot(CaptureFailure failure)
    {
        return { Kind::cannot, std::nullopt, std::move(failure) };
    }
    static BehaviorState paused() { return {}; }

    // The case and its own payload only: two states of one case never differ by another case's
    // leftovers.
    bool operator==(const BehaviorState& other) const;
};

} // namespace tovanel
