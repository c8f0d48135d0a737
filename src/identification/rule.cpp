/*
 * Reads and writes Rule and its timer, Every, as JSON. Each reader uses the same keys as its
 * writer, so a key changed in one must change in the other, and stored rules carry the old one.
 */
#include "identification/rule.h"

#include "flags/flag_json.h"

namespace tovanel {

void readJson(const JsonIn& in, Every& out)
{
    // Taken as they stand: bounds belong to whoever makes a timer, not to reading one back.
    out.min = in.required<double>(u"min");
    out.max = in.required<double>(u"max");
}

QJsonValue toJson(const Every& value)
{
    JsonObjectOut o;
    o.put(u"min", value.min);
    o.put(u"max", value.max);
    return o;
}

void readJson(const JsonIn& in, Rule& out)
{
    out.when = in.required<QString>(u"when");
    out.onlyIf = in.maybe<QString>(u"onlyIf");
    out.steps = in.required<QList<Step>>(u"steps");
    // Read with a fallback, unlike "when" and "steps", which are required.
    out.waitsForHands = in.get(u"waitsForHands", false);
    // The member has its underscore because requires is a C++20 keyword; the stored key goes
    // without it.
    out.requires_ = in.get(u"requires", QList<Requirement> {});
    out.fromFlag = in.get(u"fromFlag", false);
    out.every = in.maybe<Every>(u"every");
}

QJsonValue toJson(const Rule& value)
{
    JsonObjectOut o;
    o.put(u"when", value.when);
    o.putIf(u"onlyIf", value.onlyIf);
    o.put(u"steps", value.steps);
    o.put(u"waitsForHands", value.waitsForHands);
    o.put(u"requires", value.requires_);
    o.put(u"fromFlag", value.fromFlag);
    o.putIf(u"every", value.every);
    return o;
}

} // namespace tovanel
