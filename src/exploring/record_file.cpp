/*
 * Counts a record's lines and maps its name and text to and from JSON.
 */
#include "exploring/record_file.h"

namespace tovanel {

qsizetype RecordFile::lines() const
{
    if (text.isEmpty())
        return 0;
    // "a\nb" holds one line feed and gives 2.
    return text.count(u'\n') + 1;
}

void readJson(const JsonIn& in, RecordFile& out)
{
    out.name = in.required<QString>(u"name");
    out.text = in.required<QString>(u"text");
}

QJsonValue toJson(const RecordFile& value)
{
    JsonObjectOut o;
    o.put(u"name", value.name);
    o.put(u"text", value.text);
    return o;
}

} // namespace tovanel
