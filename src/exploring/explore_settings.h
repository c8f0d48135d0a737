#pragma once

#include "base/json.h"
#include "compute/provider.h"
#include "compute/thinking.h"

#include <optional>

namespace tovanel {

// Exploring's settings for one level, left behind by the user's choices in the exploring window
// so that the next exploration of that level starts where the last one stopped.
struct ExploreSettings {
    // How far beyond its level the exploration reaches: for a behavior 0 = itself, 1 = its
    // project, 2 = the whole system; for a project 0 = itself, 1 = the whole system.
    int widened = 0;
    bool act = false;
    bool selfImprove = false;
    // None follows the refining default.
    std::optional<ModelRef> model;
    // None follows the refining default.
    std::optional<Thinking> thinking;

    // What a newer version stored here that this one does not read; written back as read.
    JsonKept kept {};

    bool operator==(const ExploreSettings&) const = default;
};

void readJson(const JsonIn& in, ExploreSettings& out);
QJsonValue toJson(const ExploreSettings& value);

} // namespace tovanel
