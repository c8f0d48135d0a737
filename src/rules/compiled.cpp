#include "rules/compiled.h"

#include "flags/flag_json.h"
#include "text/l10n.h"

#include <QRegularExpression>
#include <QSet>

namespace tovanel {

QList<FlagRead> Compiled::needs() const
{
    QList<FlagRead> needed;
    QSet<QString> keys;
    const auto add = [&](const FlagRead& read) {
        if (!keys.contains(read.key())) {
            keys.insert(read.key());
            needed.append(read);
        }
    };
    for (const FlagRead& read : reads)
        add(read);
    for (const Rule& rule : rules) {
        for (const Requirement& requirement : rule.requires_)
            add(requirement.read);
    }
    return needed;
}

QString Compiled::described() const
{
    QSet<QString> ruleSentences;
    for (const Rule& rule : rules)
        ruleSentences.insert(rule.sentence());
    static const QRegularExpression lineBreak(
        QStringLiteral("\\r\\n|[\\n\\v\\f\\r\\x{85}\\x{2028}\\x{2029}]"));
    QStringList kept;
    for (const QString& line : sentences.split(lineBreak)) {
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

void readJson(const JsonIn& in, Compiled& out)
{
    out.source = in.required<QString>(u"source");
    out.sentences = in.required<QString>(u"sentences");
    out.rules = in.required<QList<Rule>>(u"rules");
    out.notUsed = in.get(u"notUsed", QStringList {});
    out.notUsedEnglish = in.maybe<QStringList>(u"notUsedEnglish");
    out.unplaced = in.get(u"unplaced", QStringList {});
    out.publishes = in.get(u"publishes", QList<FlagSpec> {});
    out.reads = in.get(u"reads", QList<FlagRead> {});
    out.braces = in.get(u"braces", false);
    out.parts = in.maybe<QString>(u"parts");
    out.linked = in.get(u"linked", QString());
    out.lost = in.get(u"lost", QStringList {});
}

QJsonValue toJson(const Compiled& value)
{
    JsonObjectOut o;
    o.put(u"source", value.source);
    o.put(u"sentences", value.sentences);
    o.put(u"rules", value.rules);
    o.put(u"notUsed", value.notUsed);
    o.putIf(u"notUsedEnglish", value.notUsedEnglish);
    o.put(u"unplaced", value.unplaced);
    o.put(u"publishes", value.publishes);
    o.put(u"reads", value.reads);
    o.put(u"braces", value.braces);
    o.putIf(u"parts", value.parts);
    o.put(u"linked", value.linked);
    o.put(u"lost", value.lost);
    return o;
}

} // namespace tovanel
