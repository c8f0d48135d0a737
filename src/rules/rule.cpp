#include "rules/rule.h"

#include "flags/flag_json.h"
#include "text/l10n.h"

#include <QRandomGenerator>

namespace tovanel {

double Every::pick() const
{
    if (min == max)
        return min;
    // One of 2^53 + 1 evenly spaced points, so that both ends can be drawn.
    constexpr quint64 steps = quint64(1) << 53;
    const quint64 r = QRandomGenerator::global()->bounded(steps + 1);
    if (r == steps)
        return max;
    return min + (max - min) * (double(r) / double(steps));
}

QString Every::shown() const
{
    if (min == max)
        return L10n::text(
            QStringLiteral("every {seconds} s"), { { QStringLiteral("seconds"), Step::number(min) } });
    return L10n::text(QStringLiteral("every {min} to {max} s"),
        { { QStringLiteral("min"), Step::number(min) }, { QStringLiteral("max"), Step::number(max) } });
}

bool Rule::needsObject() const
{
    for (const Step& step : steps) {
        if (const auto* click = std::get_if<ClickStep>(&step.action); click && !click->target)
            return true;
        if (const auto* scroll = std::get_if<ScrollStep>(&step.action); scroll && !scroll->overArea)
            return true;
    }
    return false;
}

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
    out.waitsForHands = in.get(u"waitsForHands", false);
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
