/*
 * Turns behaviors, with their floating window places and failed rule makings, into JSON and back,
 * and words a behavior's schedule for the user. Reading a Behavior reaches the two smaller readers
 * through its optional members, and writing mirrors this. Each reader and its writer share their
 * key names, so a key has to change in both together.
 */
#include "model/behavior.h"

#include "rules/step.h"
#include "text/l10n.h"

namespace tovanel {

// Behavior's defaulted equality comes through here, so even a tiny move of the floating window
// makes two behaviors unequal.
bool FloatingPlace::operator==(const FloatingPlace& other) const
{
    return open == other.open && sameRect(frame, other.frame) && onTop == other.onTop;
}

QString Behavior::schedule() const
{
    // Tested first, because an on-demand behavior still carries bounds, which would otherwise be
    // shown as its schedule.
    if (onDemand)
        return L10n::text(QStringLiteral("on demand"));
    if (minSeconds != maxSeconds) {
        return L10n::text(QStringLiteral("every {min}–{max} s"),
            { { QStringLiteral("min"), Step::number(minSeconds) },
                { QStringLiteral("max"), Step::number(maxSeconds) } });
    }
    return L10n::text(
        QStringLiteral("every {seconds} s"), { { QStringLiteral("seconds"), Step::number(minSeconds) } });
}

void readJson(const JsonIn& in, FailedMaking& out)
{
    out.asked = in.required<QString>(u"asked");
    out.againAt = in.required<QDateTime>(u"againAt");
    out.waitMs = in.get(u"waitMs", qint64(0));
}

QJsonValue toJson(const FailedMaking& value)
{
    JsonObjectOut o;
    o.put(u"asked", value.asked);
    o.put(u"againAt", value.againAt);
    o.put(u"waitMs", value.waitMs);
    return o;
}

// All three members are required: a place lacking one is a fault, and Behavior does not read it
// forgivingly as it does a failed making.
void readJson(const JsonIn& in, FloatingPlace& out)
{
    out.open = in.required<bool>(u"open");
    out.frame = in.required<QRectF>(u"frame");
    out.onTop = in.required<bool>(u"onTop");
}

QJsonValue toJson(const FloatingPlace& value)
{
    JsonObjectOut o;
    o.put(u"open", value.open);
    o.put(u"frame", value.frame);
    o.put(u"onTop", value.onTop);
    return o;
}

void readJson(const JsonIn& in, Behavior& out)
{
    out.id = in.required<QUuid>(u"id");
    out.name = in.required<QString>(u"name");
    out.kind = in.required<BehaviorKind>(u"kind");
    out.area = in.required<Area>(u"area");
    out.minSeconds = in.get(u"minSeconds", 3.0);
    // Must follow minSeconds, whose value just read is the default here: a document with
    // minSeconds 5 and no maxSeconds gives 5 and 5, shown as "every 5 s", not a range from 5 down
    // to 3.
    out.maxSeconds = in.get(u"maxSeconds", out.minSeconds);
    out.watching = in.get(u"watching", false);
    out.instructions = in.get(u"instructions", QString());
    out.record = in.get(u"record", TranslationRecord {});
    out.refineModel = in.maybe<ModelRef>(u"refineModel");
    out.refineThinking = in.maybe<Thinking>(u"refineThinking");
    out.floating = in.maybe<FloatingPlace>(u"floating");
    out.act = in.get(u"act", false);
    out.notInUse = in.get(u"notInUse", NotInUse::bringForward);
    out.compiled = in.lenient<Compiled>(u"compiled");
    out.showArea = in.get(u"showArea", false);
    out.onDemand = in.get(u"onDemand", false);
    // Read forgivingly: a wait that cannot be read only means the rules may be asked for at once.
    out.failedMaking = in.lenient<FailedMaking>(u"failedMaking");
}

// A key misspelled here for a member read with a default would raise no fault on reading: the
// stored value would quietly give way to that default, as watching would to false.
QJsonValue toJson(const Behavior& value)
{
    JsonObjectOut o;
    o.put(u"id", value.id);
    o.put(u"name", value.name);
    o.put(u"kind", value.kind);
    o.put(u"area", value.area);
    o.put(u"minSeconds", value.minSeconds);
    o.put(u"maxSeconds", value.maxSeconds);
    o.put(u"watching", value.watching);
    o.put(u"instructions", value.instructions);
    o.put(u"record", value.record);
    o.putIf(u"refineModel", value.refineModel);
    o.putIf(u"refineThinking", value.refineThinking);
    o.putIf(u"floating", value.floating);
    o.put(u"act", value.act);
    o.put(u"notInUse", value.notInUse);
    o.putIf(u"compiled", value.compiled);
    o.put(u"showArea", value.showArea);
    o.put(u"onDemand", value.onDemand);
    o.putIf(u"failedMaking", value.failedMaking);
    return o;
}

} // namespace tovanel
