#pragma once

#include "compute/chat_turn.h"
#include "engine/sight.h"
#include "rules/compile_failure.h"
#include "rules/every.h"
#include "rules/step.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace tovanel {

// A command to be done now in a behavior's area: told in the training conversation, or ordered
// while exploring.
namespace Commands {

struct Parsed {
    QList<Step> steps;
    // Wait until the user's keyboard and mouse are still before acting.
    bool waitsForHands = false;
    // Repeat on this timer after the first run.
    std::optional<Every> every;

    // The names the clicks aim at, each once, in the order they first come. A click on the object
    // itself names nothing. Names differing only in letter case stay apart: the look is asked for
    // each exactly as written.
    QStringList targets() const;

    bool operator==(const Parsed&) const = default;
};

// The request to the refining model: a system turn with what a command may say, then the user's
// words exactly as told. No pictures. `instructions` only tell the model what the words name.
QList<ChatTurn> turns(const QString& text, const QString& instructions);

// The model's answer, strictly: one step that is not a step, no step at all or too many refuse
// the whole command, since every step would be acted in another program.
std::variant<Parsed, CompileFailure> parse(const QString& answer);

// Why steps are too many for one command, or none: a command holds at most as many steps as a
// rule, however it came (told in training, or ordered or proposed while exploring).
std::optional<CompileFailure> tooMany(qsizetype steps);

// The words of a name as matching compares them: lower case, split at whatever is neither a letter
// nor a digit, without "the", "a", "an" and "on".
QSet<QString> words(const QString& text);

// The found object a click target means: the first with the most words in common with it, when it
// has at least one; the only object found whatever its name. None otherwise.
std::optional<Found> match(const QString& target, const QList<Found>& found);

} // namespace Commands

} // namespace tovanel
