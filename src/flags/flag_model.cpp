#include "flags/flag_model.h"

#include <QStringList>

namespace tovanel {

QString FlagSpec::shape() const
{
    const QString quoted = u'"' + name + u'"';
    switch (kind) {
    case FlagKind::yesNo:
        return quoted + QStringLiteral(": true or false");
    case FlagKind::number:
        return quoted + QStringLiteral(": <number> or null");
    case FlagKind::text:
        return quoted + QStringLiteral(": \"<text>\" or null");
    case FlagKind::list:
        return quoted + QStringLiteral(": [\"<thing>\", ...] or []");
    case FlagKind::object: {
        QStringList fields;
        for (const Detail& detail : details.value_or(QList<Detail> {}))
            fields.append(u'"' + detail.name + QStringLiteral("\": ")
                + (detail.number ? QStringLiteral("<number>") : QStringLiteral("\"<text>\"")));
        return quoted + QStringLiteral(": {") + fields.join(QStringLiteral(", "))
            + QStringLiteral("} or null");
    }
    }
    return quoted;
}

bool Requirement::operator==(const Requirement& other) const
{
    return read.key() == other.read.key() && test == other.test && detail == other.detail
        && value == other.value;
}

} // namespace tovanel
