#pragma once

#include "text/said.h"

#include <QList>
#include <QString>

namespace tovanel {

struct Rule;

// Pieces of the act log's lines about rules and jobs, each in the language being made, so that a
// Said made from them holds each language's own words.
namespace ActTexts {

// What a job did: its steps joined by ", ", or "nothing".
QString whatHappened(const QList<Said>& performed);
// What a rule would do: its steps joined by " · ".
QString action(const Rule& rule);
// What a rule waits for: its conditions joined by " and ".
QString conditions(const Rule& rule);

} // namespace ActTexts

} // namespace tovanel
