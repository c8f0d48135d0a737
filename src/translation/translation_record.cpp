#include "translation/translation_record.h"

namespace tovanel {

void readJson(const JsonIn& in, Line& out)
{
    out.id = in.required<QUuid>(u"id");
    out.name = in.required<QString>(u"name");
    out.language = in.required<QString>(u"language");
    out.original = in.required<QString>(u"original");
    out.translation = in.required<QString>(u"translation");
    out.group = in.maybe<QString>(u"group");
    out.time = in.required<QDateTime>(u"time");
}

QJsonValue toJson(const Line& value)
{
    JsonObjectOut o;
    o.put(u"id", value.id);
    o.put(u"name", value.name);
    o.put(u"language", value.language);
    o.put(u"original", value.original);
    o.put(u"translation", value.translation);
    o.putIf(u"group", value.group);
    o.put(u"time", value.time);
    return o;
}

void readJson(const JsonIn& in, Participant& out)
{
    out.name = in.required<QString>(u"name");
    out.first = in.maybe<QDateTime>(u"first");
    out.last = in.maybe<QDateTime>(u"last");
    out.languages = in.required<QStringList>(u"languages");
}

QJsonValue toJson(const Participant& value)
{
    JsonObjectOut o;
    o.put(u"name", value.name);
    o.putIf(u"first", value.first);
    o.putIf(u"last", value.last);
    o.put(u"languages", value.languages);
    return o;
}

void readJson(const JsonIn& in, GroupRecord& out)
{
    out.name = in.required<QString>(u"name");
    out.languages = in.required<QStringList>(u"languages");
    out.count = in.required<int>(u"count");
}

QJsonValue toJson(const GroupRecord& value)
{
    JsonObjectOut o;
    o.put(u"name", value.name);
    o.put(u"languages", value.languages);
    o.put(u"count", value.count);
    return o;
}

void readJson(const JsonIn& in, TranslationRecord& out)
{
    out.lines = in.get(u"lines", QList<Line> {});
    out.languages = in.get(u"languages", QStringList {});
    out.participants = in.get(u"participants", QList<Participant> {});
    out.groups = in.get(u"groups", QList<GroupRecord> {});
}

QJsonValue toJson(const TranslationRecord& value)
{
    JsonObjectOut o;
    o.put(u"lines", value.lines);
    o.put(u"languages", value.languages);
    o.put(u"participants", value.participants);
    o.put(u"groups", value.groups);
    return o;
}

} // namespace tovanel
