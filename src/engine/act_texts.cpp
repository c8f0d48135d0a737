#include "engine/act_texts.h"

#include "rules/rule.h"
#include "text/l10n.h"

#include <QStringList>

namespace tovanel::ActTexts {

QString whatHappened(const QList<Said>& performed)
{
    if (performed.isEmpty())
        return L10n::text(QStringLiteral("nothing"));
    QStringList parts;
    for (const Said& step : performed)
        parts.append(step.description());
    return parts.join(QStringLiteral(", "));
}

QString action(const Rule& rule)
{
    QStringList steps;
    for (const Step& step : rule.steps)
        steps.append(step.description());
    // Not a catalogue text: the same in every language.
    return steps.join(QStringLiteral(" · "));
}

QString conditions(const Rule& rule)
{
    QStringList parts;
    for (const Requirement& requirement : rule.requires_)
        parts.append(requirement.description());
    return parts.join(L10n::text(QStringLiteral(" and ")));
}

} // namespace tovanel::ActTexts
