#include "training/training.h"

#include "engine/engine.h"
#include "text/l10n.h"
#include "training/training_services.h"

namespace tovanel {

QString Training::compiledText(const Compiled& compiled) const
{
    QStringList lines { QStringLiteral("COMPILED") };
    const QString indent = QStringLiteral("  ");
    // A translation behavior runs no rules, whatever a compile left in the form.
    if (kind_ == BehaviorKind::identification) {
        lines.append(compiled.rules.isEmpty() ? L10n::text(QStringLiteral("No rules."))
                                              : L10n::text(QStringLiteral("Rules:")));
        for (qsizetype i = 0; i < compiled.rules.size(); ++i)
            lines.append(
                indent + QString::number(i + 1) + QStringLiteral(". ") + compiled.rules[i].description());
    }
    if (!compiled.publishes.isEmpty()) {
        lines.append(L10n::text(QStringLiteral("It records:")));
        for (const FlagSpec& spec : compiled.publishes) {
            QString line
                = indent + QStringLiteral("{{") + spec.name + QStringLiteral("}} (") + spec.kindText() + u')';
            if (!spec.gives.isEmpty())
                line += QStringLiteral(" — ") + spec.gives;
            lines.append(line);
        }
    }
    if (!compiled.reads.isEmpty()) {
        lines.append(L10n::text(QStringLiteral("It reads:")));
        const std::optional<QUuid> project = projectID();
        const std::optional<QUuid> me = mode_.behaviorID();
        for (const FlagRead& read : compiled.reads) {
            const std::optional<Engine::PublishedFlag> found
                = services_->engine ? services_->engine->spec(read, project, me) : std::nullopt;
            if (found)
                lines.append(indent + read.written() + QStringLiteral(" (") + found->spec.kindText() + u')');
            else
                lines.append(indent + read.written() + QStringLiteral(" — ")
                    + L10n::text(QStringLiteral("waiting: not there yet")));
        }
    }
    for (const QString& line : compiled.notUsed)
        lines.append(
            L10n::text(QStringLiteral("Not made or not used: {line}"), { { QStringLiteral("line"), line } }));
    if (!compiled.lost.isEmpty())
        lines.append(
            L10n::text(QStringLiteral("The sentences lost {references}, so the instructions run as written."),
                { { QStringLiteral("references"), compiled.lost.join(QStringLiteral(", ")) } }));
    if (compiled.rules.isEmpty() && compiled.publishes.isEmpty() && compiled.reads.isEmpty()
        && compiled.notUsed.isEmpty())
        lines.append(L10n::text(QStringLiteral("It makes no rules and no flags.")));
    return lines.join(u'\n');
}

} // namespace tovanel
