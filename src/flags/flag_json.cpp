#include "flags/flag_json.h"

namespace tovanel {

void readJson(const JsonIn& in, FlagSpec::Detail& out)
{
    out.name = in.required<QString>(u"name");
    out.number = in.required<bool>(u"number");
}

QJsonValue toJson(const FlagSpec::Detail& value)
{
    JsonObjectOut o;
    o.put(u"name", value.name);
    o.put(u"number", value.number);
    return o;
}

void readJson(const JsonIn& in, FlagSpec& out)
{
    out.name = in.required<QString>(u"name");
    out.details = in.maybe<QList<FlagSpec::Detail>>(u"details");
    out.gives = in.get(u"gives", QString());
    const FlagKind inferred = out.details ? FlagKind::object : FlagKind::yesNo;
    out.kind = in.get(u"kind", inferred);
}

QJsonValue toJson(const FlagSpec& value)
{
    JsonObjectOut o;
    o.put(u"name", value.name);
    o.put(u"kind", value.kind);
    o.putIf(u"details", value.details);
    o.put(u"gives", value.gives);
    return o;
}

void readJson(const JsonIn& in, FlagRead& out)
{
    out.project = in.maybe<QString>(u"project");
    out.behavior = in.required<QString>(u"behavior");
    out.flag = in.required<QString>(u"flag");
    // Older forms wrote no "anywhere": a read without any "project" key meant any project, while
    // a "project" key holding null meant the reader's own.
    out.anywhere = in.get(u"anywhere", !in.hasKey(u"project"));
}

QJsonValue toJson(const FlagRead& value)
{
    JsonObjectOut o;
    o.putIf(u"project", value.project);
    o.put(u"behavior", value.behavior);
    o.put(u"flag", value.flag);
    o.put(u"anywhere", value.anywhere);
    return o;
}

void readJson(const JsonIn& in, Requirement& out)
{
    if (in.has(u"read")) {
        out.read = in.required<FlagRead>(u"read");
    } else {
        out.read = FlagRead {};
        out.read.behavior = in.required<QString>(u"behavior");
        out.read.flag = in.required<QString>(u"flag");
        out.read.anywhere = true;
    }
    out.test = in.required<Requirement::Test>(u"test");
    out.detail = in.maybe<QString>(u"detail");
    out.value = in.maybe<double>(u"value");
}

QJsonValue toJson(const Requirement& value)
{
    JsonObjectOut o;
    o.put(u"read", value.read);
    o.put(u"test", value.test);
    o.putIf(u"detail", value.detail);
    o.putIf(u"value", value.value);
    return o;
}

} // namespace tovanel
