#pragma once

#include "base/json.h"

#include <QString>

#include <optional>

namespace tovanel {

// The range of a timer, in seconds; the delay before each run is drawn from it.
struct Every {
    // The bounds of every timer, made or stored: never a zero or negative wait, at most a day.
    static constexpr double shortest = 1;
    static constexpr double longest = 86400;

    double min = 0;
    double max = 0;

    // A timer as a model writes it: a number of seconds (a JSON number, true and false as 1 and 0,
    // or a text that is wholly a number), or an object with "min" and "max" where either may
    // stand for both. Ends are clamped to shortest…longest and put in order; none for nothing,
    // null, a list, a number of 0 or below, or a text that is no number.
    static std::optional<Every> parse(const QJsonValue& value);

    // The delay before the next run, in seconds: `min` when the ends are equal, else drawn
    // uniformly from min to max, both ends included.
    double pick() const;
    // The timer for people: "every 5 s" or "every 5 to 10 s", in the language being made.
    QString shown() const;
    // The timer for models, in English and the largest unit that fits: "every minute",
    // "every 2 to 5 minutes", "every 30 to 120 seconds".
    QString description() const;

    bool operator==(const Every&) const = default;
};

// A stored timer is read as it stands but kept within shortest…longest with min not above max,
// so that a damaged one can never make a zero, negative or endless wait.
void readJson(const JsonIn& in, Every& out);
QJsonValue toJson(const Every& value);

} // namespace tovanel
