#pragma once

#include "base/id_hash.h"
#include "compute/chat_turn.h"
#include "compute/provider.h"
#include "compute/thinking.h"
#include "translation/translation_record.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

namespace tovanel {

class AppModel;

// A re-sorting answer as the model gave it: the number of a listed line → its new group (none:
// out of every group).
using RegroupAnswer = QMap<int, std::optional<QString>>;

// The same answer bound to the lines that were listed: line id → its new group.
using RegroupByLine = IdHash<std::optional<QString>>;

// One re-sorting request, made when it is sent. Readings may merge new lines into the record
// while the model thinks, and trimming may drop old ones, so the answer's numbers are applied to
// the lines they meant when the request was built, never to whatever stands at that position
// later.
struct RegroupRequest {
    QUuid behavior;
    // The label of the request in the traffic log.
    QString asker;
    ModelRef ref;
    Thinking thinking;
    double timeoutSeconds = 0;
    QList<ChatTurn> turns;
    // The id of the line listed under each number, from 0.
    QList<QUuid> listed;

    bool operator==(const RegroupRequest&) const = default;
};

// Sorting kept messages into groups anew after a behavior's instructions changed.
namespace Regroup {

// A system turn and a user turn listing every line by number; no pictures.
QList<ChatTurn> turns(const QString& instructions, const QList<Line>& lines);

// The time the model is given, by how hard it thinks.
double timeLimitSeconds(Thinking thinking);

// What to ask for the behavior now; none when there is nothing to re-sort: no such behavior,
// not a translation behavior, no lines, or no default model for behaviors.
std::optional<RegroupRequest> request(const AppModel& model, const QUuid& behavior);

// Applies the model's answer to the behavior's record with the main language of this moment.
// An answer that cannot be read, or a behavior removed meanwhile, changes nothing.
void answered(AppModel& model, const RegroupRequest& request, const QString& answer);

// Binds an answer's numbers to the ids of the lines listed under them.
RegroupByLine byLine(const RegroupAnswer& answer, const QList<QUuid>& listed);

} // namespace Regroup

// None when the answer holds no JSON array of objects. Objects whose number cannot be read, or
// lies outside the `count` lines listed, are left out; of two for one number the later wins.
std::optional<RegroupAnswer> parseRegroup(const QString& answer, int count);

// Moves the named lines to their new groups, then rebuilds the record's groups: the old ones in
// their order and new ones in the order of the lines, each with the languages of its lines and
// a count that never falls below its number of lines. Lines that are gone are passed over.
void applyRegroup(const RegroupByLine& answer, TranslationRecord& record, const QString& main);

} // namespace tovanel
