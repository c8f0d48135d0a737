/*
 * Maps one level's settings to and from JSON under the same five names in both functions; the
 * model and thinking choices may be absent, the other three are required when read.
 */
#include "exploring/explore_settings.h"

namespace tovanel {

void readJson(const JsonIn& in, ExploreSettings& out)
{
    out.widened = in.required<int>(u"widened");
    out.act = in.required<bool>(u"act");
    out.selfImprove = in.required<bool>(u"selfImprove");
    out.model = in.maybe<ModelRef>(u"model");
    out.thinking = in.maybe<Thinking>(u"thinking");
}

QJsonValue toJson(const ExploreSettings& value)
{
    JsonObjectOut o;
    o.put(u"widened", value.widened);
    o.put(u"act", value.act);
    o.put(u"selfImprove", value.selfImprove);
    o.putIf(u"model", value.model);
    o.putIf(u"thinking", value.thinking);
    return o;
}

} // namespace tovanel
