#pragma once

#include "base/json.h"
#include "flags/flag_model.h"
#include "rules/step.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovanel {

// The range of a timer, in seconds; the delay before each run is drawn from it.
struct Every {
    double min = 0;
    double max = 0;

    // The delay before the next run, in seconds: `min` when the ends are equal, else drawn
    // uniformly from min to max, both ends included.
    double pick() const;
    // The timer for people: "every 5 s" or "every 5 to 10 s", in the language being made.
    QString shown() const;

    bool operator==(const Every&) const = default;
};

// One compiled rule: when something is seen, or on a timer, do these steps.
struct Rule {
    // The situation the rule reacts to, in the compiling model's words; may be empty for a timer.
    QString when;
    // The condition as the model wrote it.
    std::optional<QString> onlyIf;
    QList<Step> steps;
    // The steps wait until the user's keyboard and mouse are still.
    bool waitsForHands = false;
    // The flag conditions that must all hold. Stored under "requires", a C++ keyword.
    QList<Requirement> requires_;
    // Meant to start when a flag changes; such a rule is not started yet.
    bool fromFlag = false;
    // The timer of a timed rule; none for a rule that reacts to seen objects.
    std::optional<Every> every;

    // Whether some step acts on the object seen: a click without a target, or a scroll over the
    // object rather than over the area.
    bool needsObject() const;

    bool operator==(const Rule&) const = default;
};

void readJson(const JsonIn& in, Every& out);
QJsonValue toJson(const Every& value);
void readJson(const JsonIn& in, Rule& out);
QJsonValue toJson(const Rule& value);

} // namespace tovanel
