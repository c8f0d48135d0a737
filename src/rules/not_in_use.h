#pragma once

#include "base/json.h"

namespace tovanel {

// What an identification behavior does when its window is not the one in use. Stored as its word.
enum class NotInUse { bringForward, waitForIt };

template <> struct JsonEnum<NotInUse> {
    static constexpr std::array cases {
        std::pair { NotInUse::bringForward, std::string_view { "bringForward" } },
        std::pair { NotInUse::waitForIt, std::string_view { "waitForIt" } },
    };
};

} // namespace tovanel
