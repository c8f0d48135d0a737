#include "training/kept_references.h"

#include "text/references.h"

#include <QSet>
#include <QStringList>

namespace tovanel::KeptReferences {

QList<FlagRef> notIn(const QList<FlagRef>& from, const QString& within)
{
    QSet<QString> held;
    for (const FlagRef& ref : References::distinct(within))
        held.insert(ref.key());
    QList<FlagRef> out;
    for (const FlagRef& ref : from)
        if (!held.contains(ref.key()))
            out.append(ref);
    return out;
}

QString written(const QList<FlagRef>& references)
{
    QStringList out;
    for (const FlagRef& ref : references)
        out.append(ref.written);
    return out.join(QStringLiteral(", "));
}

} // namespace tovanel::KeptReferences
