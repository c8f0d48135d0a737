/*
 * Turns a compiled form into English instructions for a model, by taking the rule sentences out of
 * the stored text and adding back, numbered, the rules that one look needs.
 */
#include "rules/compiled.h"

#include "text/l10n.h"

#include <QRegularExpression>
#include <QSet>

namespace tovanel {

QString Compiled::described() const
{
    QSet<QString> ruleSentences;
    for (const Rule& rule : rules)
        ruleSentences.insert(rule.sentence());
    // The pair \r\n comes first so that it counts as one break.
    static const QRegularExpression lineBreak(
        QStringLiteral("\\r\\n|[\\n\\v\\f\\r\\x{85}\\x{2028}\\x{2029}]"));
    QStringList kept;
    for (const QString& line : sentences.split(lineBreak)) {
        // Only an exact match with what Rule::sentence gives now is dropped; a line worded
        // otherwise stays.
        if (!ruleSentences.contains(line))
            kept.append(line);
    }
    return kept.join(u'\n').trimmed();
}

QString Compiled::forReading() const
{
    const L10n::EnglishScope english;
    QString text = described();
    for (qsizetype i = 0; i < rules.size(); ++i) {
        // With rule 2 of 3 timed, the labels are Rule 1 and Rule 3.
        if (!rules[i].every)
            text += QStringLiteral("\nRule %1: ").arg(i + 1) + rules[i].sentence();
    }
    return text.trimmed();
}

QString Compiled::forTimed(qsizetype index) const
{
    const L10n::EnglishScope english;
    return (described() + QStringLiteral("\nRule 1: ") + rules.at(index).sentence()).trimmed();
}

} // namespace tovanel
