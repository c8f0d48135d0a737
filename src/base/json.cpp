/*
 * Reads JSON values into typed variables and writes them back, and can carry over what no reader
 * asked for. A JsonIn pairs a value with its place in the document; the readJson overloads check
 * type and range and report into a JsonContext, which holds on to the first failure. A JsonIn made
 * by tracking() marks the members it is asked for, kept() collects the others, and
 * JsonKept::into() puts them back into what was written. The last part scans raw UTF-8 for the
 * spans of entries and members without building a document.
 */
#include "base/json.h"

#include "base/uuid_text.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tovanel {

QString JsonFailure::text() const
{
    // A failure at the root of the document has an empty path, and its reason stands alone.
    if (path.isEmpty())
        return reason;
    return path + QStringLiteral(": ") + reason;
}

void JsonContext::fail(const QString& path, const QString& reason)
{
    // Later failures are dropped, so the text names the earliest place that went wrong.
    if (!failure_)
        failure_ = JsonFailure { path, reason };
}

void JsonContext::fail(const JsonFailure& failure)
{
    if (!failure_)
        failure_ = failure;
}

// What was written wins: a kept member goes in only under a key the writer left out. A written
// value that is no object comes back unchanged.
QJsonValue JsonKept::into(QJsonValue written) const
{
    if (isEmpty() || !written.isObject())
        return written;
    QJsonObject object = written.toObject();
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (!object.contains(it.key()))
            object.insert(it.key(), it.value());
    }
    for (auto it = arrayEntries.cbegin(); it != arrayEntries.cend(); ++it) {
        const QJsonValue present = object.value(it.key());
        // A key the writer left out is undefined and becomes an empty array below, so its entries
        // are not lost. A key that now holds something other than an array is left alone.
        if (!present.isUndefined() && !present.isArray())
            continue;
        // If [a, X, b, Y] was read and [a, b] written, X goes in at 1 and Y at 3, which gives [a,
        // X, b, Y] again. An index past the end is cut down to an append.
        QJsonArray array = present.toArray();
        // In the order read, so each goes back where it stood when nothing before it changed.
        for (const auto& [index, entry] : it.value())
            array.insert(std::min(index, array.size()), entry);
        object.insert(it.key(), array);
    }
    for (auto it = mapEntries.cbegin(); it != mapEntries.cend(); ++it) {
        const QJsonValue present = object.value(it.key());
        if (!present.isUndefined() && !present.isObject())
            continue;
        QJsonObject map = present.toObject();
        for (auto entry = it.value().begin(); entry != it.value().end(); ++entry) {
            // An entry written under the same name is the newer one and stays.
            if (!map.contains(entry.key()))
                map.insert(entry.key(), entry.value());
        }
        object.insert(it.key(), map);
    }
    return object;
}

// The record of one object's reading. It is shared by the tracking JsonIn, its copies and the
// arrays and objects handed out of it, so entries set aside further down still reach kept().
struct JsonIn::Track {
    // Which members of the object its reader asked for, by their place in it (its keys are
    // sorted and unique): marks, not copies of the keys, as every record of a document is tracked.
    QVarLengthArray<bool, 16> asked;
    // Counts distinct members, so that kept() can skip its walk when the count equals the size of
    // the object.
    qsizetype askedCount = 0;
    // Set by keys(): whoever took all the names answers for all the members, and none counts as
    // left over.
    bool askedAll = false;
    JsonKept kept {};

    // The first call grows the marks to one for each member, so the list is either empty or
    // complete. Asking twice counts once; otherwise askedCount could reach the object's size with
    // a member still unread.
    void ask(qsizetype index, qsizetype members)
    {
        while (asked.size() < members)
            asked.append(false);
        if (!asked[index]) {
            asked[index] = true;
            ++askedCount;
        }
    }
};

JsonIn::JsonIn(const QJsonValue& value, JsonContext& context, QString path)
    : value_(value)
    , context_(&context)
    , path_(std::move(path))
{
}

// Built only when wanted, by walking up the parents: key "items", then index 2, then key "name"
// gives items[2].name. Every parent on the way must still be alive.
QString JsonIn::path() const
{
    if (!parent_)
        return path_;
    const QString above = parent_->path();
    if (index_ >= 0)
        return above + u'[' + QString::number(index_) + u']';
    if (above.isEmpty())
        return key_.toString();
    return above + u'.' + key_.toString();
}

void JsonIn::fail(const QString& reason) const
{
    context_->fail(path(), reason);
}

void JsonIn::failUnknownWord(const QString& reason) const
{
    // Sets the third field of the failure, which fail() leaves at its default, so that this kind
    // can be told apart without reading the reason.
    context_->fail(JsonFailure { path(), reason, true });
}

// The copy reads the same value but reports elsewhere, so a failure there leaves this one's
// context untouched. It still shares the tracking record: what is asked through the copy counts as
// asked here too.
JsonIn JsonIn::inContext(JsonContext& context) const
{
    JsonIn copy = *this;
    copy.context_ = &context;
    return copy;
}

// Only the returned copy and what is copied from it carry the new record. The reading has to go
// through that copy, and kept() has to be called on it.
JsonIn JsonIn::tracking() const
{
    JsonIn copy = *this;
    copy.track_ = std::make_shared<Track>();
    return copy;
}

// Gives the entries set aside so far and the members not asked for so far, so it belongs after the
// reading is done. Called earlier, it would also return members that are about to be read.
JsonKept JsonIn::kept() const
{
    if (!track_)
        return {};
    JsonKept kept = track_->kept;
    if (track_->askedAll)
        return kept;
    const QJsonObject object = value_.toObject();
    if (track_->askedCount == object.size())
        return kept;
    qsizetype index = 0;
    for (auto it = object.begin(); it != object.end(); ++it, ++index) {
        // With no member asked for, the list of marks is still empty, and everything is kept.
        if (index >= track_->asked.size() || !track_->asked[index])
            kept.members.insert(it.key(), it.value());
    }
    return kept;
}

// False means the array was not reached through a tracking parent and the entry is not recorded.
// Calls must come in rising index order, since into() inserts in the order recorded: with X at 0
// and Y at 1 before a, recording Y first would give [X, a, Y].
bool JsonIn::keepEntry(qsizetype index, const QJsonValue& entry) const
{
    if (!owner_)
        return false;
    owner_->kept.arrayEntries[ownerKey_].append({ index, entry });
    return true;
}

bool JsonIn::keepEntry(const QString& name, const QJsonValue& entry) const
{
    if (!owner_)
        return false;
    owner_->kept.mapEntries[ownerKey_].insert(name, entry);
    return true;
}

void JsonIn::touch(QStringView key) const
{
    if (!track_)
        return;
    const QJsonObject object = value_.toObject();
    const auto found = object.constFind(key);
    // A missing key leaves no mark, as kept() looks only at members that are present.
    if (found != object.constEnd())
        track_->ask(found - object.constBegin(), object.size());
}

// Whether everything in read is also in written. An object may have gained members, an array may
// not have gained entries: {"a":1} is covered by {"a":1,"b":2}, but [1] is not covered by [1,2]. A
// null inside an array is compared like any other value.
bool JsonIn::coveredBy(const QJsonValue& read, const QJsonValue& written)
{
    if (read.isObject()) {
        if (!written.isObject())
            return false;
        const QJsonObject r = read.toObject();
        const QJsonObject w = written.toObject();
        for (auto it = r.begin(); it != r.end(); ++it) {
            // A null reads as missing and is never written.
            if (!it.value().isNull() && !coveredBy(it.value(), w.value(it.key())))
                return false;
        }
        return true;
    }
    if (read.isArray()) {
        const QJsonArray r = read.toArray();
        const QJsonArray w = written.toArray();
        // toArray gives an empty array for anything else, so without the isArray check an empty
        // array would be covered by a number.
        if (!written.isArray() || r.size() != w.size())
            return false;
        for (qsizetype i = 0; i < r.size(); ++i) {
            if (!coveredBy(r.at(i), w.at(i)))
                return false;
        }
        return true;
    }
    return read == written;
}

bool JsonIn::expectObject() const
{
    if (value_.isObject())
        return true;
    fail(QStringLiteral("expected an object"));
    return false;
}

// A null member counts as absent here, while hasKey() reports it as present. Both mark it as asked
// for, so kept() will not return it.
bool JsonIn::has(QStringView key) const
{
    touch(key);
    if (!value_.isObject())
        return false;
    const QJsonValue child = value_.toObject().value(key);
    return !child.isUndefined() && !child.isNull();
}

bool JsonIn::hasKey(QStringView key) const
{
    touch(key);
    return value_.isObject() && value_.toObject().contains(key);
}

JsonIn JsonIn::at(QStringView key) const
{
    JsonIn found = member(key);
    // Handed out to readers of its own, it may outlive this value and the key.
    found.path_ = found.path();
    // Only after path_ is filled: without a parent, path() returns path_ as it stands.
    found.parent_ = nullptr;
    found.key_ = {};
    return found;
}

// The cheap form for reading on the spot: it holds a pointer to this value and a view of the key,
// so both must outlive it. at() gives one that can be held longer.
JsonIn JsonIn::child(QStringView key) const
{
    JsonIn child(value_.toObject().value(key), *context_);
    child.parent_ = this;
    child.key_ = key;
    return child;
}

JsonIn JsonIn::member(QStringView key) const
{
    if (!track_)
        return child(key);
    // One look-up serves both the value and the mark that it was asked for.
    const QJsonObject object = value_.toObject();
    const auto found = object.constFind(key);
    const bool present = found != object.constEnd();
    // A missing member comes out undefined, as it does from child(), and then fails the type check
    // of its reader.
    JsonIn member(present ? found.value() : QJsonValue(QJsonValue::Undefined), *context_);
    member.parent_ = this;
    member.key_ = key;
    if (present) {
        track_->ask(found - object.constBegin(), object.size());
        // Only an array or an object read as a map sets entries aside into its record.
        if (member.value_.isArray() || member.value_.isObject()) {
            member.owner_ = track_;
            member.ownerKey_ = key.toString();
        }
    }
    return member;
}

QStringList JsonIn::keys() const
{
    // Entries set aside in arrays and maps are still returned by kept(); only the search for
    // unasked members ends.
    if (track_)
        track_->askedAll = true;
    return value_.toObject().keys();
}

bool JsonIn::expectArray() const
{
    if (value_.isArray())
        return true;
    fail(QStringLiteral("expected an array"));
    return false;
}

qsizetype JsonIn::size() const
{
    return value_.toArray().size();
}

JsonIn JsonIn::at(qsizetype index) const
{
    JsonIn found = element(index);
    found.path_ = found.path();
    found.parent_ = nullptr;
    // -1 marks a value that is not an element of an array; path() tests for it.
    found.index_ = -1;
    return found;
}

// An index out of range gives an undefined value. The element points to this value as its parent,
// so it must not outlive it, and it has no tracking record of its own until tracking() is called
// on it.
JsonIn JsonIn::element(qsizetype index) const
{
    JsonIn element(value_.toArray().at(index), *context_);
    element.parent_ = this;
    element.index_ = index;
    return element;
}

// ---- Values -------------------------------------------------------------------------------------

namespace {

// A JSON number with no fraction, or none.
std::optional<double> wholeNumber(const JsonIn& in)
{
    if (!in.value().isDouble()) {
        in.fail(QStringLiteral("expected a whole number"));
        return std::nullopt;
    }
    const double d = in.value().toDouble();
    // trunc leaves 3.0 as it is and turns 3.5 into 3, so only the second is refused. The failure
    // is reported here, and callers just return.
    if (!std::isfinite(d) || std::trunc(d) != d) {
        in.fail(QStringLiteral("expected a whole number"));
        return std::nullopt;
    }
    return d;
}

// Sets a and b only when both entries are numbers.
bool readNumberPair(const QJsonValue& value, double& a, double& b)
{
    if (!value.isArray() || value.toArray().size() != 2)
        return false;
    const QJsonArray pair = value.toArray();
    if (!pair.at(0).isDouble() || !pair.at(1).isDouble())
        return false;
    a = pair.at(0).toDouble();
    b = pair.at(1).toDouble();
    return true;
}

QJsonArray numberPair(double a, double b)
{
    return QJsonArray { a, b };
}

} // namespace

// As in the overloads below, out is set only on success. After a failure it holds what it held
// before, such as a default.
void readJson(const JsonIn& in, QString& out)
{
    if (!in.value().isString()) {
        in.fail(QStringLiteral("expected a text"));
        return;
    }
    out = in.value().toString();
}

void readJson(const JsonIn& in, bool& out)
{
    if (!in.value().isBool()) {
        in.fail(QStringLiteral("expected true or false"));
        return;
    }
    out = in.value().toBool();
}

void readJson(const JsonIn& in, double& out)
{
    if (!in.value().isDouble()) {
        in.fail(QStringLiteral("expected a number"));
        return;
    }
    out = in.value().toDouble();
}

void readJson(const JsonIn& in, int& out)
{
    const auto d = wholeNumber(in);
    if (!d)
        return;
    // Checked before the cast, because converting a double beyond the range of int is undefined
    // behavior.
    if (*d < double(std::numeric_limits<int>::min()) || *d > double(std::numeric_limits<int>::max())) {
        in.fail(QStringLiteral("the number is out of range"));
        return;
    }
    out = int(*d);
}

// The double serves for the checks, the value comes from the stored integer: 9007199254740993
// would round to 9007199254740992 as a double, yet it is read exactly.
void readJson(const JsonIn& in, qint64& out)
{
    const auto d = wholeNumber(in);
    if (!d)
        return;
    // 2^63 itself is the first double beyond the range.
    if (*d < -9223372036854775808.0 || *d >= 9223372036854775808.0) {
        in.fail(QStringLiteral("the number is out of range"));
        return;
    }
    // toInteger keeps all 64 bits when the parser stored the number as an integer.
    out = in.value().toInteger(qint64(*d));
}

void readJson(const JsonIn& in, quint32& out)
{
    const auto d = wholeNumber(in);
    if (!d)
        return;
    // Both limits are exact in a double, so nothing rounds here: 4294967295 passes and 4294967296
    // is refused.
    if (*d < 0 || *d > double(std::numeric_limits<quint32>::max())) {
        in.fail(QStringLiteral("the number is out of range"));
        return;
    }
    out = quint32(*d);
}

void readJson(const JsonIn& in, QUuid& out)
{
    if (!in.value().isString()) {
        in.fail(QStringLiteral("expected a UUID text"));
        return;
    }
    const auto id = parseUuid(in.value().toString());
    if (!id) {
        in.fail(QStringLiteral("\"%1\" is not a UUID").arg(in.value().toString()));
        return;
    }
    out = *id;
}

// The fraction is cut off, not rounded: 12:00:05.900 becomes 12:00:05.
void readJson(const JsonIn& in, QDateTime& out)
{
    if (!in.value().isString()) {
        in.fail(QStringLiteral("expected a date text"));
        return;
    }
    const auto date = parseJsonDate(in.value().toString());
    if (!date) {
        in.fail(QStringLiteral("\"%1\" is not an ISO 8601 date").arg(in.value().toString()));
        return;
    }
    // To the whole second, as it is written: a stored value read is the value written back.
    out = date->addMSecs(-date->time().msec());
}

void readJson(const JsonIn& in, QRectF& out)
{
    const auto bad = [&] { in.fail(QStringLiteral("expected a rectangle [[x, y], [width, height]]")); };
    if (!in.value().isArray() || in.value().toArray().size() != 2) {
        bad();
        return;
    }
    const QJsonArray parts = in.value().toArray();
    double x = 0, y = 0, w = 0, h = 0;
    // Position first, then size: [[10, 20], [300, 200]] is 300 wide and 200 high at x 10, y 20.
    // All four numbers are read before out is touched.
    if (!readNumberPair(parts.at(0), x, y) || !readNumberPair(parts.at(1), w, h)) {
        bad();
        return;
    }
    out = QRectF(x, y, w, h);
}

void readJson(const JsonIn& in, QSizeF& out)
{
    double w = 0, h = 0;
    if (!readNumberPair(in.value(), w, h)) {
        in.fail(QStringLiteral("expected a size [width, height]"));
        return;
    }
    out = QSizeF(w, h);
}

QJsonValue toJson(const QString& value)
{
    return value;
}

QJsonValue toJson(bool value)
{
    return value;
}

QJsonValue toJson(double value)
{
    return value;
}

QJsonValue toJson(int value)
{
    return value;
}

QJsonValue toJson(qint64 value)
{
    return value;
}

QJsonValue toJson(quint32 value)
{
    // QJsonValue has no constructor for unsigned integers, and qint64 holds every quint32 value.
    return qint64(value);
}

QJsonValue toJson(const QUuid& value)
{
    return uuidText(value);
}

QJsonValue toJson(const QDateTime& value)
{
    return jsonDateText(value);
}

QJsonValue toJson(const QRectF& value)
{
    return QJsonArray { numberPair(value.x(), value.y()), numberPair(value.width(), value.height()) };
}

QJsonValue toJson(const QSizeF& value)
{
    return numberPair(value.width(), value.height());
}

// ---- Dates --------------------------------------------------------------------------------------

QString jsonDateText(const QDateTime& value)
{
    // An invalid date gives an empty text, which parseJsonDate refuses.
    if (!value.isValid())
        return {};
    const QDateTime utc = value.toUTC();
    // The quoted Z in the pattern is plain text and converts nothing, so the value must be in UTC
    // already: 12:00 at +02:00 is written as 10:00:00Z.
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// The shortest form taken, yyyy-MM-ddTHH:mm:ssZ, has 20 characters with its T at place 10, so the
// size check also keeps text[10] within bounds.
std::optional<QDateTime> parseJsonDate(QStringView text)
{
    // Only a date and time with a zone says which instant it is; the parser would take a bare
    // date or a time without a zone as local time.
    if (text.size() < 20 || text[10] != u'T')
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    // A time with a fraction but no zone, such as one ending in 12:00:05.123, is long enough to
    // get this far; its local time spec gives it away.
    if (!parsed.isValid() || parsed.timeSpec() == Qt::LocalTime)
        return std::nullopt;
    return parsed.toUTC();
}

// ---- Documents ----------------------------------------------------------------------------------

QByteArray encodeJsonBytes(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A bare value: written inside an array, then unwrapped.
    QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    // A QJsonDocument holds only an object or an array. The compact form puts nothing but the
    // brackets around the value, so [5] becomes 5.
    return wrapped.mid(1, wrapped.size() - 2);
}

Result<QJsonValue, JsonFailure> parseJsonBytes(const QByteArray& utf8)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError)
        return JsonFailure { QString(),
            QStringLiteral("not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset) };
    if (document.isObject())
        return QJsonValue(document.object());
    if (document.isArray())
        return QJsonValue(document.array());
    return JsonFailure { QString(), QStringLiteral("the document is empty") };
}

// Finds one object inside other text by cutting from the first opening brace to the last closing
// one: Result: {"a":1} done gives {"a":1}. Two objects, or a stray brace in the words around, make
// a cut that does not parse, and the answer is none.
std::optional<CutJsonObject> cutJsonObject(const QString& text)
{
    const qsizetype first = text.indexOf(u'{');
    const qsizetype last = text.lastIndexOf(u'}');
    // Also covers a missing closing brace, where last is -1, and one that stands before the
    // opening brace.
    if (first < 0 || last <= first)
        return std::nullopt;
    QString cut = text.sliced(first, last - first + 1);
    const Result<QJsonValue, JsonFailure> document = parseJsonBytes(cut.toUtf8());
    if (!document || !document.value().isObject())
        return std::nullopt;
    return CutJsonObject { std::move(cut), document.value().toObject() };
}

// ---- Pieces of a document -----------------------------------------------------------------------

namespace {

// Well under the nesting the toolkit's parser refuses, so that no document it refuses whole is
// ever read in pieces, each of which nests less.
constexpr int deepest = 512;

// The four blanks JSON allows between its tokens; any other counts as content.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Returns the size of the text when only blanks are left, so callers must check before they read
// the byte there.
qsizetype skipSpace(QByteArrayView text, qsizetype at)
{
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return at;
}

// Past the closing quote of the text whose opening quote is at `at`; -1 when it has none. The
// texts hold nearly every byte of a document, so their ends are looked for a quote at a time.
qsizetype skipText(QByteArrayView text, qsizetype at, bool* escaped = nullptr)
{
    const char* const data = text.data();
    for (qsizetype from = at + 1; from < text.size();) {
        const auto* quote
            = static_cast<const char*>(std::memchr(data + from, '"', size_t(text.size() - from)));
        if (!quote)
            return -1;
        const qsizetype q = quote - data;
        qsizetype slashes = 0;
        // An odd run of backslashes escapes the quote, an even run is made of escaped backslashes
        // and lets the quote close the text. The bound stops the count right after the opening
        // quote.
        while (q - slashes > at + 1 && data[q - slashes - 1] == '\\')
            ++slashes;
        // Looks only at the stretch since the last quote; earlier rounds have looked at what lies
        // before it.
        if (escaped && std::memchr(data + from, '\\', size_t(q - from)))
            *escaped = true;
        if (slashes % 2 == 0)
            return q + 1;
        from = q + 1;
    }
    return -1;
}

// Past the value that begins at `at`: past the bracket that closes an object or an array, past the
// closing quote of a text, else (a number or a word) at the first byte that ends it; -1 when the
// text ends first or nests too deep. `depth` is how deep the value lies, and the deepest level met
// is kept in `deepestMet`.
qsizetype skipValue(QByteArrayView text, qsizetype at, int depth, int& deepestMet)
{
    if (at >= text.size())
        return -1;
    const char first = text[at];
    if (first == '"')
        return skipText(text, at);
    // The spelling of numbers and words is not checked: 12x passes. A span says where a value
    // lies, not that it parses.
    if (first != '{' && first != '[') {
        while (at < text.size()) {
            const char c = text[at];
            if (c == ',' || c == '}' || c == ']' || c == ':' || c == '"' || isSpace(c))
                break;
            ++at;
        }
        return at;
    }
    // Both kinds of bracket share this count. It is at least 1 after the first byte and returns to
    // 0 at the bracket that closes the value.
    int open = 0;
    while (at < text.size()) {
        const char c = text[at];
        // Texts are passed over whole, so that the brace inside {"a":"}"} is not counted.
        if (c == '"') {
            at = skipText(text, at);
            if (at < 0)
                return -1;
            continue;
        }
        if (c == '{' || c == '[') {
            ++open;
            // The brackets around the value count too: for an entry of the outer array depth is 1,
            // so its own brace is level 2.
            deepestMet = std::max(deepestMet, depth + open);
            if (deepestMet > deepest)
                return -1;
        } else if (c == '}' || c == ']') {
            if (--open == 0)
                return at + 1;
        }
        ++at;
    }
    return -1;
}

} // namespace

// Each span runs from an opening brace to one past its closing brace: [{"a":1}, {}] gives 1 to 8
// and 10 to 12. There is no partial list: one entry that is no object, or anything but blanks
// after the closing bracket, makes the answer none.
std::optional<QList<JsonSpan>> jsonObjectEntries(QByteArrayView text)
{
    qsizetype at = skipSpace(text, 0);
    if (at >= text.size() || text[at] != '[')
        return std::nullopt;
    int deepestMet = 1;
    QList<JsonSpan> entries;
    at = skipSpace(text, at + 1);
    // An empty array is a valid answer with no entries. It is handled before the loop, which
    // demands an object at each turn.
    if (at < text.size() && text[at] == ']') {
        at = skipSpace(text, at + 1);
        return at == text.size() ? std::optional(entries) : std::nullopt;
    }
    while (at < text.size()) {
        if (text[at] != '{')
            return std::nullopt;
        const qsizetype end = skipValue(text, at, 1, deepestMet);
        if (end < 0)
            return std::nullopt;
        entries.append({ at, end });
        at = skipSpace(text, end);
        if (at >= text.size())
            return std::nullopt;
        if (text[at] == ']') {
            at = skipSpace(text, at + 1);
            return at == text.size() ? std::optional(entries) : std::nullopt;
        }
        if (text[at] != ',')
            return std::nullopt;
        // An object must follow the comma, so [{},] fails at the top of the next turn.
        at = skipSpace(text, at + 1);
    }
    // Reached when the text ends right after the opening bracket or a comma.
    return std::nullopt;
}

// The span returned counts from the start of text, not of object: for the object at 1 to 8 in
// [{"a":1}], the value of a lies at 6 to 7. None can mean that the member is missing or that the
// scan could not tell, so it is no proof of absence.
std::optional<JsonSpan> jsonMemberValue(QByteArrayView text, JsonSpan object, QByteArrayView name)
{
    const QByteArrayView whole = object.in(text);
    if (whole.isEmpty() || whole.front() != '{')
        return std::nullopt;
    int deepestMet = 1;
    std::optional<JsonSpan> found;
    bool twice = false;
    qsizetype at = skipSpace(whole, 1);
    if (at < whole.size() && whole[at] == '}')
        return std::nullopt;
    while (at < whole.size()) {
        if (whole[at] != '"')
            return std::nullopt;
        bool escaped = false;
        const qsizetype nameEnd = skipText(whole, at, &escaped);
        // An escaped name can spell the same word in other bytes, which the plain comparison below
        // would miss, so one such name makes the whole object undecided.
        if (nameEnd < 0 || escaped)
            return std::nullopt;
        // nameEnd is one past the closing quote, so taking 2 off leaves the bytes between the
        // quotes.
        const bool named = whole.sliced(at + 1, nameEnd - at - 2) == name;
        at = skipSpace(whole, nameEnd);
        if (at >= whole.size() || whole[at] != ':')
            return std::nullopt;
        at = skipSpace(whole, at + 1);
        const qsizetype valueEnd = skipValue(whole, at, 1, deepestMet);
        // Catches both -1 and an empty value, as in {"a":}, where skipValue stops at the byte it
        // started on.
        if (valueEnd <= at)
            return std::nullopt;
        if (named) {
            // The scan goes on after a match, because a second member of the same name leaves no
            // single answer.
            twice = found.has_value();
            found = JsonSpan { object.begin + at, object.begin + valueEnd };
        }
        at = skipSpace(whole, valueEnd);
        if (at >= whole.size())
            return std::nullopt;
        if (whole[at] == '}')
            return twice ? std::nullopt : found;
        if (whole[at] != ',')
            return std::nullopt;
        at = skipSpace(whole, at + 1);
    }
    return std::nullopt;
}

} // namespace tovanel
