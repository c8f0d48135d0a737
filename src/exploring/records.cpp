#include "exploring/records.h"

#include "store/store.h"

namespace tovanel {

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

Records::Records(Store* store)
    : store_(store)
{
    if (store_)
        byLevel_ = store_->load(document, QMap<QString, QList<RecordFile>>());
}

void Records::drop(const QString& levelKey)
{
    if (byLevel_.remove(levelKey) == 0)
        return;
    if (store_)
        store_->save(document, byLevel_);
}

} // namespace tovanel
