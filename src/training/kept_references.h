#pragma once

#include <QList>
#include <QString>

namespace tovanel {

struct FlagRef;

// Which `{{…}}` references a rewrite kept, by their keys, for the steps that rewrite instructions.
namespace KeptReferences {

// The references of `from` whose key `within` does not hold, in the order of `from`.
QList<FlagRef> notIn(const QList<FlagRef>& from, const QString& within);
// The references as the user wrote them, joined by ", ".
QString written(const QList<FlagRef>& references);

} // namespace KeptReferences

} // namespace tovanel
