#include "flags/flag_read.h"

#include "text/names.h"
#include "text/references.h"

#include <QStringList>

namespace tovanel {

QString FlagRead::key() const
{
    const QString where = anywhere ? QStringLiteral("*") : Names::folded(project.value_or(QString()));
    return where + u'|' + Names::folded(behavior) + u'|' + Names::folded(flag);
}

QString FlagRead::written() const
{
    if (anywhere)
        return behavior + QStringLiteral(" · ") + flag;
    QStringList parts;
    if (project)
        parts.append(*project);
    parts.append(behavior);
    parts.append(flag);
    return FlagRef::write(parts);
}

} // namespace tovanel
