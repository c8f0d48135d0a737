#pragma once

// The one JSON layer for stored records.
//
// Rules that every stored record follows:
// - a missing key and a key holding null are read alike;
// - a value of the wrong type, a missing required key or an enumeration word that is none of its
//   cases refuses the whole document: the failure (with the path of the faulty value and a reason)
//   is kept in the read's JsonContext, every later read gives defaults, and decodeJson() returns the
//   failure instead of a half-read value;
// - only a value read through JsonIn::lenient() may fail on its own: it then reads as none and the
//   rest of the document is read as usual;
// - a writer leaves optional values out when they hold nothing and never writes null;
// - object keys come out sorted (QJsonObject keeps them sorted) and the document compact;
// - dates are ISO 8601 in UTC to the whole second ("2024-05-01T10:00:00Z"), UUIDs their upper-case
//   36-character text, rectangles [[x, y], [width, height]], sizes [width, height], enumerations
//   their case names.
//
// A record type T takes part by declaring, in namespace tovanel beside T:
//     void readJson(const JsonIn& in, T& out);
//     QJsonValue toJson(const T& value);
// and an enumeration E by specialising JsonEnum<E> (see below). Reading a record looks like:
//     void readJson(const JsonIn& in, ModelRef& out)
//     {
//         out.provider = in.required<QUuid>(u"provider");
//         out.model = in.required<QString>(u"model");
//     }
//     QJsonValue toJson(const ModelRef& ref)
//     {
//         JsonObjectOut o;
//         o.put(u"provider", ref.provider);
//         o.put(u"model", ref.model);
//         return o;
//     }

#include "base/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tovanel {

// Why a document could not be read: where (a path such as "[0].behaviors[2].kind") and why.
struct JsonFailure {
    QString path;
    QString reason;

    // "path: reason", or the reason alone at the document's root.
    QString text() const;

    bool operator==(const JsonFailure&) const = default;
};

// The state of one read: the first failure met, if any. Later failures are not kept, since the
// first one is the one that made the document unreadable.
class JsonContext {
public:
    bool failed() const { return failure_.has_value(); }
    const std::optional<JsonFailure>& failure() const { return failure_; }
    void fail(const QString& path, const QString& reason);

private:
    std::optional<JsonFailure> failure_;
};

class JsonIn;

// ---- Enumerations -------------------------------------------------------------------------------

// Specialise for each stored enumeration, listing its cases in order with their stored words:
//     template <>
//     struct JsonEnum<Corner> {
//         static constexpr std::array cases{
//             std::pair{Corner::topLeft, std::string_view{"topLeft"}},
//             ...
//         };
//     };
template <typename E> struct JsonEnum;

template <typename E>
concept JsonEnumType = requires
{
    JsonEnum<E>::cases;
};

template <JsonEnumType E> QString enumName(E value)
{
    for (const auto& [item, word] : JsonEnum<E>::cases) {
        if (item == value)
            return QString::fromLatin1(word.data(), qsizetype(word.size()));
    }
    return {};
}

// Exact text equality with one of the words; anything else is none.
template <JsonEnumType E> std::optional<E> enumFromName(QStringView text)
{
    for (const auto& [item, word] : JsonEnum<E>::cases) {
        if (text == QLatin1StringView(word.data(), qsizetype(word.size())))
            return item;
    }
    return std::nullopt;
}

// ---- Values -------------------------------------------------------------------------------------

void readJson(const JsonIn& in, QString& out);
void readJson(const JsonIn& in, bool& out);
void readJson(const JsonIn& in, double& out);
// A JSON number with no fraction that fits the type.
void readJson(const JsonIn& in, int& out);
void readJson(const JsonIn& in, qint64& out);
void readJson(const JsonIn& in, quint32& out);
void readJson(const JsonIn& in, QUuid& out);
void readJson(const JsonIn& in, QDateTime& out);
void readJson(const JsonIn& in, QRectF& out);
void readJson(const JsonIn& in, QSizeF& out);

QJsonValue toJson(const QString& value);
QJsonValue toJson(bool value);
QJsonValue toJson(double value);
QJsonValue toJson(int value);
QJsonValue toJson(qint64 value);
QJsonValue toJson(quint32 value);
QJsonValue toJson(const QUuid& value);
QJsonValue toJson(const QDateTime& value);
QJsonValue toJson(const QRectF& value);
QJsonValue toJson(const QSizeF& value);
// A bare C string would otherwise become a Boolean.
QJsonValue toJson(const char*) = delete;
QJsonValue toJson(const char16_t*) = delete;

// Containers and enumerations; defined below.
template <JsonEnumType E> void readJson(const JsonIn& in, E& out);
template <JsonEnumType E> QJsonValue toJson(E value);
template <typename T> void readJson(const JsonIn& in, std::optional<T>& out);
template <typename T> void readJson(const JsonIn& in, QList<T>& out);
template <typename T> QJsonValue toJson(const QList<T>& values);
template <typename T> void readJson(const JsonIn& in, QMap<QString, T>& out);
template <typename T> QJsonValue toJson(const QMap<QString, T>& values);

// One JSON value being read, with its path in the document and the read's context.
// Cheap to copy. Absent means missing or null.
class JsonIn {
public:
    JsonIn(const QJsonValue& value, JsonContext& context, QString path = {});

    const QJsonValue& value() const { return value_; }
    const QString& path() const { return path_; }
    JsonContext& context() const { return *context_; }

    bool isAbsent() const { return value_.isUndefined() || value_.isNull(); }
    bool failed() const { return context_->failed(); }
    // Refuses the document with a reason about this value.
    void fail(const QString& reason) const;

    // Object access. Each of these first checks that this value is an object and refuses the
    // document when it is not.
    bool expectObject() const;
    // The key is present and holds something other than null.
    bool has(QStringView key) const;
    // The key is present at all, null included (the few readers that tell the two apart).
    bool hasKey(QStringView key) const;
    JsonIn at(QStringView key) const;
    // The member names of this object, sorted.
    QStringList keys() const;

    // Array access; expectArray() refuses the document when this value is not an array.
    bool expectArray() const;
    qsizetype size() const;
    JsonIn at(qsizetype index) const;

    // This value read as T (it must be present).
    template <typename T> T as() const
    {
        T out {};
        if (isAbsent()) {
            fail(QStringLiteral("a value is required here"));
            return out;
        }
        readJson(*this, out);
        return out;
    }

    // A required member: missing or null refuses the document.
    template <typename T> T required(QStringView key) const
    {
        T out {};
        if (!expectObject())
            return out;
        const JsonIn child = at(key);
        if (child.isAbsent()) {
            child.fail(QStringLiteral("the required key is missing"));
            return out;
        }
        readJson(child, out);
        return out;
    }

    // A member with a default for missing or null.
    template <typename T> T get(QStringView key, T fallback) const
    {
        if (!expectObject())
            return fallback;
        const JsonIn child = at(key);
        if (child.isAbsent())
            return fallback;
        T out {};
        readJson(child, out);
        return out;
    }

    // An optional member: none for missing or null.
    template <typename T> std::optional<T> maybe(QStringView key) const
    {
        if (!expectObject())
            return std::nullopt;
        const JsonIn child = at(key);
        if (child.isAbsent())
            return std::nullopt;
        T out {};
        readJson(child, out);
        if (child.failed())
            return std::nullopt;
        return out;
    }

    // A member read forgivingly: none when missing, null or unreadable in any way; its faults do
    // not reach this document's context.
    template <typename T> std::optional<T> lenient(QStringView key) const
    {
        if (!expectObject())
            return std::nullopt;
        const QJsonValue child = value_.toObject().value(key);
        if (child.isUndefined() || child.isNull())
            return std::nullopt;
        JsonContext own;
        const JsonIn in(child, own, childPath(key));
        T out {};
        readJson(in, out);
        if (own.failed())
            return std::nullopt;
        return out;
    }

private:
    QString childPath(QStringView key) const;

    QJsonValue value_;
    JsonContext* context_;
    QString path_;
};

// Builds one JSON object. Keys come out sorted whatever the order of put().
class JsonObjectOut {
public:
    template <typename T> void put(QStringView key, const T& value) { object_.insert(key, toJson(value)); }

    // Left out when it holds nothing: stored documents never hold null.
    template <typename T> void putIf(QStringView key, const std::optional<T>& value)
    {
        if (value)
            object_.insert(key, toJson(*value));
    }

    const QJsonObject& object() const { return object_; }
    operator QJsonValue() const { return object_; }

private:
    QJsonObject object_;
};

// ---- Container and enumeration readers and writers ----------------------------------------------

template <JsonEnumType E> void readJson(const JsonIn& in, E& out)
{
    if (!in.value().isString()) {
        in.fail(QStringLiteral("expected a text"));
        return;
    }
    const auto found = enumFromName<E>(in.value().toString());
    if (!found) {
        in.fail(QStringLiteral("\"%1\" is not one of its words").arg(in.value().toString()));
        return;
    }
    out = *found;
}

template <JsonEnumType E> QJsonValue toJson(E value)
{
    return enumName(value);
}

template <typename T> void readJson(const JsonIn& in, std::optional<T>& out)
{
    out.reset();
    if (in.isAbsent())
        return;
    T value {};
    readJson(in, value);
    out = std::move(value);
}

template <typename T> void readJson(const JsonIn& in, QList<T>& out)
{
    out.clear();
    if (!in.expectArray())
        return;
    const qsizetype n = in.size();
    out.reserve(n);
    for (qsizetype i = 0; i < n && !in.failed(); ++i) {
        const JsonIn item = in.at(i);
        if (item.isAbsent()) {
            item.fail(QStringLiteral("a value is required here"));
            return;
        }
        T value {};
        readJson(item, value);
        out.append(std::move(value));
    }
}

template <typename T> QJsonValue toJson(const QList<T>& values)
{
    QJsonArray array;
    for (const T& value : values)
        array.append(toJson(value));
    return array;
}

// A JSON object read as a map from its member names.
template <typename T> void readJson(const JsonIn& in, QMap<QString, T>& out)
{
    out.clear();
    if (!in.expectObject())
        return;
    for (const QString& key : in.keys()) {
        const JsonIn item = in.at(key);
        if (item.isAbsent()) {
            item.fail(QStringLiteral("a value is required here"));
            return;
        }
        T value {};
        readJson(item, value);
        if (in.failed())
            return;
        out.insert(key, std::move(value));
    }
}

template <typename T> QJsonValue toJson(const QMap<QString, T>& values)
{
    QJsonObject object;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object.insert(it.key(), toJson(it.value()));
    return object;
}

// ---- Dates --------------------------------------------------------------------------------------

// "yyyy-MM-ddTHH:mm:ssZ" in UTC; fractions of a second are dropped.
QString jsonDateText(const QDateTime& value);
// The form above; an ISO 8601 text with fractions or an explicit offset is read too. A text
// without a zone, or no date at all, is none.
std::optional<QDateTime> parseJsonDate(QStringView text);

// ---- Documents ----------------------------------------------------------------------------------

// The compact UTF-8 text of a value, object keys sorted.
QByteArray encodeJsonBytes(const QJsonValue& value);

template <typename T> QByteArray encodeJson(const T& value)
{
    return encodeJsonBytes(toJson(value));
}

// Reads a whole document: the value or the first failure, never half of it.
template <typename T> Result<T, JsonFailure> decodeJson(const QJsonValue& value)
{
    JsonContext context;
    const JsonIn in(value, context);
    T out {};
    if (in.isAbsent())
        in.fail(QStringLiteral("the document is empty"));
    else
        readJson(in, out);
    if (context.failed())
        return *context.failure();
    return out;
}

// Parses UTF-8 JSON text (an object or an array at the top) and reads it as above; text that is
// not JSON fails with the parser's reason.
Result<QJsonValue, JsonFailure> parseJsonBytes(const QByteArray& utf8);

// The object from a text's first "{" through its last "}", as models wrap the JSON of their answers
// in prose or code fences, with the text of that span; none when there is no such span or it does
// not read as a JSON object.
struct CutJsonObject {
    QString text;
    QJsonObject object;
};
std::optional<CutJsonObject> cutJsonObject(const QString& text);

template <typename T> Result<T, JsonFailure> decodeJsonBytes(const QByteArray& utf8)
{
    auto parsed = parseJsonBytes(utf8);
    if (!parsed)
        return parsed.failure();
    return decodeJson<T>(parsed.value());
}

} // namespace tovanel
