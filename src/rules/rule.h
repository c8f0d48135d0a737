#pragma once

#include "base/json.h"
#include "flags/flag_model.h"
#include "rules/every.h"
#include "rules/step.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovanel {

// One compiled rule: when something is seen, or on a timer, do these steps.
struct Rule {
    // A rule or a command holds at most this many steps; a model that writes more has not
    // understood what it was asked for.
    static constexpr qsizetype mostSteps = 12;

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

    // The rule for people, in the language being made: its situation or timer, ": ", the steps
    // joined by " · ", then " — " and each of its condition, the wait for still hands and the
    // wait on a flag, when it has them.
    QString description() const;
    // The rule as one English sentence for models, ending in ".": "When a red button appears,
    // click it, then wait 2 seconds." Always English, whatever language is being made, so that
    // the sentence equals the one kept in the compiled sentences.
    QString sentence() const;

    bool operator==(const Rule&) const = default;
};

void readJson(const JsonIn& in, Rule& out);
QJsonValue toJson(const Rule& value);

} // namespace tovanel
