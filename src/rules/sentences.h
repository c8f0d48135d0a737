#pragma once

#include "compute/chat_turn.h"
#include "compute/thinking.h"
#include "flags/flag_model.h"
#include "rules/compiled.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tovanel {

// Turning a behavior's instructions into its compiled form: the request put to the refining
// model, and the reading of its answer. Every caller asks with the same settings.
namespace Sentences {

// The flag that the behavior a read names publishes under that name; none while no behavior
// publishes it.
using Resolve = std::function<std::optional<FlagSpec>(const FlagRead&)>;

// The two turns of the request: the system text, then the instructions exactly as given. No
// pictures.
QList<ChatTurn> turns(const QString& instructions);

// A copy of the form whose source is its sentences followed by its unplaced lines, empty texts
// left out, one per line: what the instructions become when they are put into sentences.
Compiled shown(const Compiled& compiled);

// The form the answer gives for `source`, or none when the answer holds no JSON object or
// nothing usable for instructions that are not blank. Lenient: a step, a condition or a rule that
// cannot be read costs only itself, and is reported among the lines not used.
std::optional<Compiled> compile(const QString& answer, const QString& source, const Resolve& resolve);

// How long a compile request may take at a thinking level.
double timeLimitSeconds(Thinking thinking);
// 0 where the model does not think, so that the same instructions give the same rules; otherwise
// the model's own.
std::optional<double> temperature(Thinking thinking);

} // namespace Sentences

} // namespace tovanel
