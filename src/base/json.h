#pragma once

// The one JSON layer for stored records.
//
// Rules that every stored record follows:
// - a missing key and a key holding null are read alike;
// - a value of the wrong type or a missing required key refuses the whole document: the failure
//   (with the path of the faulty value and a reason) is kept in the read's JsonContext, every later
//   read gives defaults, and decodeJson() returns the failure instead of a half-read value;
// - what a newer version wrote is kept, not lost (see JsonKept): a record type that holds a member
//   `JsonKept kept;` gets back, at its next write, the members its reader did not ask for; an
//   entry of a list or map whose reading met an enumeration word this version lacks is set aside
//   whole into the nearest record above it that keeps (left out of use, written back in its place,
//   and noted in the context); with no such record the word refuses the document as above;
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
#include <concepts>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace tovanel {

// Why a document could not be read: where (a path such as "[0].behaviors[2].kind") and why.
struct JsonFailure {
    QString path;
    QString reason;
    // The value is an enumeration word this version does not know: a newer version's, so the entry
    // holding it may be kept aside instead of refusing the document.
    bool unknownWord = false;

    // "path: reason", or the reason alone at the document's root.
    QString text() const;

    bool operator==(const JsonFailure&) const = default;
};

// The state of one read: the first failure met, if any, and the entries set aside. Later failures
// are not kept, since the first one is the one that made the document unreadable.
class JsonContext {
public:
    bool failed() const { return failure_.has_value(); }
    const std::optional<JsonFailure>& failure() const { return failure_; }
    void fail(const QString& path, const QString& reason);
    void fail(const JsonFailure& failure);
    // Entries kept aside and left out of use, each with the failure that put it aside.
    const QList<JsonFailure>& setAside() const { return setAside_; }
    void noteSetAside(const JsonFailure& failure) { setAside_.append(failure); }

private:
    std::optional<JsonFailure> failure_;
    QList<JsonFailure> setAside_;
};

// What the reader of one stored record did not understand, kept so that the record's next write
// gives it back as it was read: a newer version's data survive a round through this one. Only the
// JSON layer fills and writes it; a record takes part by holding a member `JsonKept kept;`.
struct JsonKept {
    // Members the reader never asked for.
    QJsonObject members;
    // Entries set aside from the array under a key, with their places in it.
    QMap<QString, QList<std::pair<qsizetype, QJsonValue>>> arrayEntries;
    // Entries set aside from the object read as a map under a key.
    QMap<QString, QJsonObject> mapEntries;

    bool isEmpty() const { return members.isEmpty() && arrayEntries.isEmpty() && mapEntries.isEmpty(); }
    // The written object with what was kept put back: a member the writer wrote itself wins.
    QJsonValue into(QJsonValue written) const;

    // What a newer version added takes no part in a record's equality: a record read from a newer
    // document is the same record as one this version makes with the same fields.
    bool operator==(const JsonKept&) const { return true; }
};

template <typename T>
concept JsonKeeping = requires(T& value)
{
    {
        value.kept
        } -> std::same_as<JsonKept&>;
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
// readJson and toJson with what a record keeps (JsonKept) taken and put back; every reader and
// writer of this layer goes through these two.
template <typename T> void readValue(const JsonIn& in, T& out);
template <typename T> QJsonValue writeValue(const T& value);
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
    // Spelled out only when asked (a failure, a value set aside): a document holds many thousand
    // values and nearly all of them read without fault.
    QString path() const;
    JsonContext& context() const { return *context_; }

    bool isAbsent() const { return value_.isUndefined() || value_.isNull(); }
    bool failed() const { return context_->failed(); }
    // Refuses the document with a reason about this value.
    void fail(const QString& reason) const;
    // Refuses it because this value is an enumeration word this version lacks.
    void failUnknownWord(const QString& reason) const;

    // The same value read in another context; what it sets aside still goes to its record.
    JsonIn inContext(JsonContext& context) const;
    // A copy that notes which members its reader asks for, and what kept() gives after the read.
    JsonIn tracking() const;
    JsonKept kept() const;
    // Sets aside an entry of this array (at index) or of this object read as a map (under name)
    // into the record that holds this value; false when that record keeps nothing.
    bool keepEntry(qsizetype index, const QJsonValue& entry) const;
    bool keepEntry(const QString& name, const QJsonValue& entry) const;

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
        readValue(*this, out);
        return out;
    }

    // A required member: missing or null refuses the document.
    template <typename T> T required(QStringView key) const
    {
        T out {};
        if (!expectObject())
            return out;
        const JsonIn child = member(key);
        if (child.isAbsent()) {
            child.fail(QStringLiteral("the required key is missing"));
            return out;
        }
        readValue(child, out);
        return out;
    }

    // A member with a default for missing or null.
    template <typename T> T get(QStringView key, T fallback) const
    {
        if (!expectObject())
            return fallback;
        const JsonIn child = member(key);
        if (child.isAbsent())
            return fallback;
        T out {};
        readValue(child, out);
        return out;
    }

    // An optional member: none for missing or null.
    template <typename T> std::optional<T> maybe(QStringView key) const
    {
        if (!expectObject())
            return std::nullopt;
        const JsonIn child = member(key);
        if (child.isAbsent())
            return std::nullopt;
        T out {};
        readValue(child, out);
        if (child.failed())
            return std::nullopt;
        return out;
    }

    // A member read forgivingly and whole: none when missing, null or unreadable in any way; its
    // faults do not reach this document's context. A value holding anything this version does not
    // understand (a member its reader never asked for, anywhere inside, or an unknown enumeration
    // word) is none as well, and kept as it was read by the record that keeps this one: a value
    // understood in part is never used in part.
    template <typename T> std::optional<T> lenient(QStringView key) const
    {
        if (!expectObject())
            return std::nullopt;
        JsonContext own;
        JsonIn in = child(key);
        in.context_ = &own;
        T out {};
        if (!in.isAbsent())
            readValue(in, out);
        const bool refused = own.failed() && !own.failure()->unknownWord;
        if (in.isAbsent() || refused || !track_) {
            touch(key);
            if (in.isAbsent() || own.failed())
                return std::nullopt;
        }
        if (!own.failed() && own.setAside().isEmpty() && coveredBy(in.value(), writeValue(out))) {
            touch(key);
            return out;
        }
        // Not understood in full: left untouched for this record to keep (when it keeps nothing,
        // the value is dropped like an unreadable one).
        if (track_) {
            context_->noteSetAside(JsonFailure { in.path(),
                own.failed() ? own.failure()->reason
                             : QStringLiteral("it holds what this version does not know"),
                true });
        }
        return std::nullopt;
    }

private:
    template <typename T> friend void readJson(const JsonIn& in, QList<T>& out);
    template <typename T> friend void readJson(const JsonIn& in, QMap<QString, T>& out);

    struct Track;
    // As at(), but the child names its place through this value and the key, without copying
    // either: for a child used only while this value and the key live, as inside the readers.
    JsonIn member(QStringView key) const;
    JsonIn element(qsizetype index) const;
    // The member as above, neither noted as asked for nor tied to this record for keeping.
    JsonIn child(QStringView key) const;
    void touch(QStringView key) const;
    // Every member and element of read, with its value, is in written.
    static bool coveredBy(const QJsonValue& read, const QJsonValue& written);

    QJsonValue value_;
    JsonContext* context_;
    // The path: path_ alone, or, under a parent, the parent's path with key_ or index_ after it.
    QString path_;
    const JsonIn* parent_ = nullptr;
    QStringView key_;
    qsizetype index_ = -1;
    // While this value's record keeps: the members asked for, and what was set aside.
    std::shared_ptr<Track> track_;
    // The tracked record holding this value as its member ownerKey_.
    std::shared_ptr<Track> owner_;
    QString ownerKey_;
};

// Builds one JSON object. Keys come out sorted whatever the order of put().
class JsonObjectOut {
public:
    template <typename T> void put(QStringView key, const T& value)
    {
        object_.insert(key, writeValue(value));
    }

    // Left out when it holds nothing: stored documents never hold null.
    template <typename T> void putIf(QStringView key, const std::optional<T>& value)
    {
        if (value)
            object_.insert(key, writeValue(*value));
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
        in.failUnknownWord(QStringLiteral("\"%1\" is not one of its words").arg(in.value().toString()));
        return;
    }
    out = *found;
}

template <JsonEnumType E> QJsonValue toJson(E value)
{
    return enumName(value);
}

template <typename T> void readValue(const JsonIn& in, T& out)
{
    if constexpr (JsonKeeping<T>) {
        if (in.value().isObject()) {
            const JsonIn tracked = in.tracking();
            readJson(tracked, out);
            out.kept = tracked.kept();
            return;
        }
    }
    readJson(in, out);
}

template <typename T> QJsonValue writeValue(const T& value)
{
    if constexpr (JsonKeeping<T>)
        return value.kept.into(toJson(value));
    else
        return toJson(value);
}

template <typename T> void readJson(const JsonIn& in, std::optional<T>& out)
{
    out.reset();
    if (in.isAbsent())
        return;
    T value {};
    readValue(in, value);
    out = std::move(value);
}

// What reading one entry of a list or map in a context of its own (own) left, passed on to the
// entry's context: true when it was read; false when it failed, after it was set aside through
// keep() (an unknown word) or its failure was passed on.
template <typename Keep> bool passOn(const JsonIn& item, const JsonContext& own, Keep keep)
{
    for (const JsonFailure& aside : own.setAside())
        item.context().noteSetAside(aside);
    if (!own.failed())
        return true;
    const JsonFailure& failure = *own.failure();
    if (failure.unknownWord && keep())
        item.context().noteSetAside(failure);
    else
        item.context().fail(failure);
    return false;
}

// One entry of a list or map, read in a context of its own; see passOn.
template <typename T, typename Keep> bool readEntry(const JsonIn& item, T& out, Keep keep)
{
    JsonContext own;
    readValue(item.inContext(own), out);
    return passOn(item, own, keep);
}

template <typename T> void readJson(const JsonIn& in, QList<T>& out)
{
    out.clear();
    if (!in.expectArray())
        return;
    const qsizetype n = in.size();
    out.reserve(n);
    for (qsizetype i = 0; i < n && !in.failed(); ++i) {
        const JsonIn item = in.element(i);
        if (item.isAbsent()) {
            item.fail(QStringLiteral("a value is required here"));
            return;
        }
        T value {};
        if (readEntry(item, value, [&] { return in.keepEntry(i, item.value()); }))
            out.append(std::move(value));
    }
}

template <typename T> QJsonValue toJson(const QList<T>& values)
{
    QJsonArray array;
    for (const T& value : values)
        array.append(writeValue(value));
    return array;
}

// A JSON object read as a map from its member names.
template <typename T> void readJson(const JsonIn& in, QMap<QString, T>& out)
{
    out.clear();
    if (!in.expectObject())
        return;
    for (const QString& key : in.keys()) {
        const JsonIn item = in.member(key);
        if (item.isAbsent()) {
            item.fail(QStringLiteral("a value is required here"));
            return;
        }
        T value {};
        const bool read = readEntry(item, value, [&] { return in.keepEntry(key, item.value()); });
        if (in.failed())
            return;
        if (read)
            out.insert(key, std::move(value));
    }
}

template <typename T> QJsonValue toJson(const QMap<QString, T>& values)
{
    QJsonObject object;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object.insert(it.key(), writeValue(it.value()));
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
    return encodeJsonBytes(writeValue(value));
}

// Reads a whole document: the value or the first failure, never half of it. The entries it set
// aside (kept, out of use) are added to setAside when given.
template <typename T>
Result<T, JsonFailure> decodeJson(const QJsonValue& value, QList<JsonFailure>* setAside = nullptr)
{
    JsonContext context;
    const JsonIn in(value, context);
    T out {};
    if (in.isAbsent())
        in.fail(QStringLiteral("the document is empty"));
    else
        readValue(in, out);
    if (context.failed())
        return *context.failure();
    if (setAside)
        setAside->append(context.setAside());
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

template <typename T>
Result<T, JsonFailure> decodeJsonBytes(const QByteArray& utf8, QList<JsonFailure>* setAside = nullptr)
{
    auto parsed = parseJsonBytes(utf8);
    if (!parsed)
        return parsed.failure();
    return decodeJson<T>(parsed.value(), setAside);
}

// ---- Pieces of a document ----------------------------------------------------------------------

// Where one value lies in a JSON text: its bytes from begin up to end.
struct JsonSpan {
    qsizetype begin = 0;
    qsizetype end = 0;

    QByteArrayView in(QByteArrayView text) const { return text.sliced(begin, end - begin); }
    bool operator==(const JsonSpan&) const = default;
};

// A large document parsed in pieces side by side, each piece by the same parser as the whole: these
// find where the pieces lie without parsing them. They follow only the nesting of brackets and the
// ends of texts, so they vouch for nothing inside a piece; each piece must still be parsed, and the
// text is the document they say only when every piece parses.

// The entries of the array that is the whole text (JSON white space around it allowed), when each
// of them is an object; none when the text is anything else, or nests deeper than a parse of the
// whole would accept.
std::optional<QList<JsonSpan>> jsonObjectEntries(QByteArrayView text);
// The value of the member called name in the object spanned by object, when exactly one member is
// spelled so and no member's name holds an escape (which might spell it too); none otherwise.
std::optional<JsonSpan> jsonMemberValue(QByteArrayView text, JsonSpan object, QByteArrayView name);

} // namespace tovanel
