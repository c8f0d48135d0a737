// libFuzzer target for the stored documents read at start: whatever a file holds, reading it may
// refuse but never crash or hang, and what it reads survives a write: written and read again, it
// is the same value and the same bytes, and a member a newer version added to any of its records
// comes back byte for byte.
#include "base/json.h"
#include "exploring/records.h"
#include "model/project.h"
#include "model/settings.h"
#include "text/l10n.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <utility>
#include <variant>

using namespace tovanel;

namespace tovanel::L10n {

// No language packs here: the languages offered are English alone.
const Pack& pack()
{
    static const Pack none;
    return none;
}

} // namespace tovanel::L10n

namespace {

// The document "records" as Records keeps it.
using RecordsDocument = QMap<QString, QList<RecordFile>>;
static_assert(
    std::is_same_v<std::remove_cvref_t<decltype(std::declval<const Records&>().byLevel())>, RecordsDocument>);

// A member no version reads; under it, a value no version reads either.
const QString probe = QStringLiteral("\u00a7 probe");

// Where an object or array lies in a document: its keys and indexes from the root.
using JsonPath = QList<std::variant<QString, qsizetype>>;

void objectsIn(const QJsonValue& value, JsonPath& path, QList<JsonPath>& out)
{
    if (value.isObject()) {
        out.append(path);
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            path.append(it.key());
            objectsIn(it.value(), path, out);
            path.removeLast();
        }
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            path.append(i);
            objectsIn(array.at(i), path, out);
            path.removeLast();
        }
    }
}

// The value at the path; undefined where there is none.
QJsonValue at(QJsonValue value, const JsonPath& path)
{
    for (const auto& step : path) {
        if (const QString* key = std::get_if<QString>(&step))
            value = value.isObject() ? value.toObject().value(*key) : QJsonValue(QJsonValue::Undefined);
        else
            value = value.isArray() ? value.toArray().at(std::get<qsizetype>(step))
                                    : QJsonValue(QJsonValue::Undefined);
    }
    return value;
}

// The document with member added to the object at the path.
QJsonValue withMember(const QJsonValue& value, const JsonPath& path, qsizetype from, const QJsonValue& member)
{
    if (from == path.size()) {
        QJsonObject object = value.toObject();
        object.insert(probe, member);
        return object;
    }
    if (const QString* key = std::get_if<QString>(&path.at(from))) {
        QJsonObject object = value.toObject();
        object.insert(*key, withMember(object.value(*key), path, from + 1, member));
        return object;
    }
    QJsonArray array = value.toArray();
    const qsizetype index = std::get<qsizetype>(path.at(from));
    array.replace(index, withMember(array.at(index), path, from + 1, member));
    return array;
}

template <typename T> void roundTrip(const QByteArray& bytes)
{
    const Result<T, JsonFailure> read = decodeJsonBytes<T>(bytes);
    if (!read)
        return;
    const QByteArray written = encodeJson(read.value());
    const Result<T, JsonFailure> again = decodeJsonBytes<T>(written);
    if (!again || !(again.value() == read.value()) || encodeJson(again.value()) != written)
        std::abort();

    // Equality does not see what a newer version added, so its bytes are compared: a member put
    // into any object of the document, holding that object as it stands, comes back in the same
    // place as the same bytes, unless the object is a map (the member is then an entry, or makes
    // the document unreadable) or was itself dropped as unreadable.
    const Result<QJsonValue, JsonFailure> parsed = parseJsonBytes(bytes);
    if (!parsed)
        return;
    QList<JsonPath> objects;
    JsonPath path;
    objectsIn(parsed.value(), path, objects);
    // Enough to reach every kind of record a small document holds, few enough to stay fast.
    objects.resize(std::min<qsizetype>(objects.size(), 48));
    for (const JsonPath& where : objects) {
        const QJsonValue member = at(parsed.value(), where);
        const QJsonValue probed = withMember(parsed.value(), where, 0, member);
        const Result<T, JsonFailure> withProbe = decodeJson<T>(probed);
        if (!withProbe)
            continue;
        const Result<QJsonValue, JsonFailure> back = parseJsonBytes(encodeJson(withProbe.value()));
        if (!back)
            std::abort();
        const QJsonValue object = at(back.value(), where);
        if (!object.isObject())
            continue;
        if (encodeJsonBytes(object.toObject().value(probe)) != encodeJsonBytes(member))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    roundTrip<Settings>(bytes);
    roundTrip<QList<Project>>(bytes);
    roundTrip<RecordsDocument>(bytes);
    return 0;
}
