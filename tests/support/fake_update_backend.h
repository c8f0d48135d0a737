#pragma once

#include "update/update_backend.h"

#include <optional>

namespace tovanel::testing {

// Stands in for the release feed: counts the checks asked of it and lets the test play the
// backend's side of a cycle through the driver it was started with.
struct FakeUpdateBackend final : UpdateBackend {
    std::optional<QString> refuse;
    UpdateUserDriver* driver = nullptr;
    CycleFinished finished;
    int checks = 0;
    bool lastUserInitiated = false;

    std::optional<QString> start(UpdateUserDriver* d, CycleFinished f) override
    {
        if (refuse)
            return refuse;
        driver = d;
        finished = std::move(f);
        return std::nullopt;
    }
    void checkForUpdates(bool userInitiated) override
    {
        ++checks;
        lastUserInitiated = userInitiated;
    }
};

} // namespace tovanel::testing
