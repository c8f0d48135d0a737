#include "model/project.h"

#include "base/json_side_by_side.h"

namespace tovanel {

void readJson(const JsonIn& in, Project& out)
{
    out.id = in.required<QUuid>(u"id");
    out.name = in.required<QString>(u"name");
    out.isOpen = in.get(u"isOpen", true);
    out.behaviors = in.get(u"behaviors", QList<Behavior> {});
}

void readJson(const JsonIn& in, QList<Project>& out)
{
    readJsonSideBySide(in, out);
}

QJsonValue toJson(const Project& value)
{
    JsonObjectOut o;
    o.put(u"id", value.id);
    o.put(u"name", value.name);
    o.put(u"isOpen", value.isOpen);
    o.put(u"behaviors", value.behaviors);
    return o;
}

} // namespace tovanel
