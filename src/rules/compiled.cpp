/*
 * Compares, builds and stores the compiled form of a behavior's instructions. readJson and toJson
 * share their keys and must change together, and operator== lists the fields by hand, so a new
 * field has to be added in all three. needs merges the flag reads of two places into one list.
 */
#include "rules/compiled.h"

#include "flags/flag_json.h"

#include <QSet>

#include <algorithm>

namespace tovanel {

bool Compiled::operator==(const Compiled& other) const
{
    // The four-iterator std::equal compares lengths too, so a list that is only the start of the
    // other is unequal. Order counts as well.
    const auto sameReads = std::equal(reads.cbegin(), reads.cend(), other.reads.cbegin(), other.reads.cend(),
        [](const FlagRead& a, const FlagRead& b) { return a.key() == b.key(); });
    return source == other.source && sentences == other.sentences && rules == other.rules
        && notUsed == other.notUsed && notUsedEnglish == other.notUsedEnglish && unplaced == other.unplaced
        && publishes == other.publishes && sameReads && braces == other.braces && parts == other.parts
        && linked == other.linked && lost == other.lost;
}

Compiled Compiled::empty(const QString& instructions)
{
    Compiled form;
    form.source = instructions;
    // Left at its default of false, this would mark a new form as an old one.
    form.braces = true;
    return form;
}

QList<FlagRead> Compiled::needs() const
{
    // The set only tells whether a key was seen; the list keeps the order. Reads A and B with a
    // rule requiring B and C give A, B, C.
    QList<FlagRead> all;
    QSet<QString> keys;
    const auto add = [&](const FlagRead& read) {
        if (!keys.contains(read.key())) {
            keys.insert(read.key());
            all.append(read);
        }
    };
    for (const FlagRead& read : reads)
        add(read);
    for (const Rule& rule : rules) {
        for (const Requirement& requirement : rule.requires_)
            add(requirement.read);
    }
    return all;
}

void readJson(const JsonIn& in, Compiled& out)
{
    out.source = in.required<QString>(u"source");
    out.sentences = in.required<QString>(u"sentences");
    out.rules = in.required<QList<Rule>>(u"rules");
    out.notUsed = in.get(u"notUsed", QStringList {});
    // An absent key stays none, which operator== tells apart from a stored empty list.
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
