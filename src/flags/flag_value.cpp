#include "flags/flag_value.h"

#include "flags/flag_prompts.h"
#include "rules/step.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace tovanel {

namespace {

// Trims spaces and tabs only: what a person types around a value, or a model pads a word with.
QString trimmedSpacesTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text.at(begin) == u' ' || text.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.sliced(begin, end - begin);
}

// A finite number from a text that must be a plain decimal number as a whole. QString::toDouble
// alone would also take "nan", "inf" and hexadecimal forms.
std::optional<double> strictNumber(const QString& text, bool exponent)
{
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    static const QRegularExpression withExponent(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!(exponent ? withExponent : plain).match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A number from an answer: a JSON number (true and false as 1 and 0), else the value's text with
// everything but digits, "." and "-" dropped, so "12 %" and "1,234" read as 12 and 1234.
std::optional<double> answerNumber(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return std::nullopt;
        return number;
    }
    if (value.isBool())
        return value.toBool() ? 1.0 : 0.0;
    const QString text = FlagPrompts::jsonText(value);
    QString kept;
    for (const QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-')
            kept += c;
    }
    return strictNumber(kept, false);
}

std::optional<FlagValue> yesNo(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool() ? FlagValue::yes() : FlagValue::no();
    if (value.isDouble()) {
        if (value.toDouble() == 1.0)
            return FlagValue::yes();
        if (value.toDouble() == 0.0)
            return FlagValue::no();
        return std::nullopt;
    }
    if (value.isString()) {
        const QString word = trimmedSpacesTabs(value.toString().toLower());
        if (word == u"true" || word == u"yes")
            return FlagValue::yes();
        if (word == u"false" || word == u"no")
            return FlagValue::no();
    }
    return std::nullopt;
}

// One item of a list answer as text; none for null.
std::optional<QString> itemText(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (value.isString())
        return value.toString().trimmed();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return FlagPrompts::jsonText(value);
}

// The member whose name equals `name` ignoring case; the first in name order when several do.
std::optional<QJsonValue> memberIgnoringCase(const QJsonObject& object, const QString& name)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return std::nullopt;
}

std::optional<FlagValue> objectFrom(const QJsonValue& value, const FlagSpec& spec)
{
    const QList<FlagSpec::Detail> details = spec.details.value_or(QList<FlagSpec::Detail> {});
    QJsonObject answer;
    if (value.isObject())
        answer = value.toObject();
    else if (details.size() == 1)
        answer.insert(details.first().name, value);
    else
        return std::nullopt;

    FlagValue::Object fields;
    for (const FlagSpec::Detail& detail : details) {
        const std::optional<QJsonValue> member = memberIgnoringCase(answer, detail.name);
        if (!member || member->isNull())
            continue;
        if (detail.number) {
            if (const std::optional<double> number = answerNumber(*member))
                fields.insert(detail.name, FlagValue::Detail::number(*number));
        } else {
            fields.insert(detail.name, FlagValue::Detail::text(FlagPrompts::jsonText(*member)));
        }
    }
    if (fields.isEmpty() && !answer.isEmpty())
        return std::nullopt;
    return FlagValue::object(fields);
}

QString detailText(const FlagValue::Detail& detail)
{
    if (const double* number = std::get_if<double>(&detail.held))
        return Step::number(*number);
    return std::get<QString>(detail.held);
}

// A CBOR value, not a JSON one: QJsonValue keeps a whole double up to 2^53 as an integer, and a
// whole number from 10^15 on must stay floating point.
QCborValue numberJson(double value)
{
    if (!std::isfinite(value))
        return QCborValue(QCborValue::Null);
    if (std::round(value) == value && std::fabs(value) < 1e15)
        return QCborValue(qint64(value));
    return QCborValue(value);
}

std::optional<FlagValue> typedObject(const QString& text, const FlagSpec& spec)
{
    if (!spec.details)
        return std::nullopt;
    const QStringList pieces = text.split(u',', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    FlagValue::Object fields;
    for (const QString& piece : pieces) {
        QStringList parts;
        const qsizetype colon = piece.indexOf(u':');
        if (colon < 0) {
            parts.append(piece);
        } else {
            parts.append(piece.first(colon));
            parts.append(piece.sliced(colon + 1));
        }
        parts.removeAll(QString());
        if (parts.size() != 2)
            return std::nullopt;
        const QString name = trimmedSpacesTabs(parts.at(0));
        const QString value = trimmedSpacesTabs(parts.at(1));
        const FlagSpec::Detail* found = nullptr;
        for (const FlagSpec::Detail& detail : *spec.details) {
            if (detail.name.compare(name, Qt::CaseInsensitive) == 0) {
                found = &detail;
                break;
            }
        }
        if (!found)
            return std::nullopt;
        if (found->number) {
            const std::optional<double> number = strictNumber(value, true);
            if (!number)
                return std::nullopt;
            fields.insert(found->name, FlagValue::Detail::number(*number));
        } else {
            fields.insert(found->name, FlagValue::Detail::text(value));
        }
    }
    return FlagValue::object(fields);
}

} // namespace

FlagValue FlagValue::number(double value)
{
    FlagValue v;
    v.held_ = value;
    return v;
}

FlagValue FlagValue::text(const QString& value)
{
    FlagValue v;
    v.held_ = value;
    return v;
}

FlagValue FlagValue::list(const QStringList& items)
{
    FlagValue v;
    v.held_ = items;
    return v;
}

FlagValue FlagValue::object(const Object& fields)
{
    FlagValue v;
    v.held_ = fields;
    return v;
}

FlagValue FlagValue::yes()
{
    FlagValue v;
    v.held_ = Yes {};
    return v;
}

FlagValue FlagValue::no()
{
    FlagValue v;
    v.held_ = No {};
    return v;
}

FlagValue FlagValue::none()
{
    return FlagValue {};
}

FlagValue::Case FlagValue::which() const
{
    struct Which {
        Case operator()(const None&) const { return Case::none; }
        Case operator()(double) const { return Case::number; }
        Case operator()(const QString&) const { return Case::text; }
        Case operator()(const QStringList&) const { return Case::list; }
        Case operator()(const Object&) const { return Case::object; }
        Case operator()(const Yes&) const { return Case::yes; }
        Case operator()(const No&) const { return Case::no; }
    };
    return std::visit(Which {}, held_);
}

QString FlagValue::text() const
{
    struct Text {
        QString operator()(const None&) const { return QStringLiteral("none"); }
        QString operator()(double value) const { return Step::number(value); }
        QString operator()(const QString& value) const { return value; }
        QString operator()(const QStringList& items) const
        {
            return u'[' + items.join(QStringLiteral(", ")) + u']';
        }
        QString operator()(const Object& fields) const
        {
            // QMap keeps its keys in ascending order.
            QStringList parts;
            for (auto it = fields.begin(); it != fields.end(); ++it)
                parts.append(it.key() + QStringLiteral(": ") + detailText(it.value()));
            return parts.join(QStringLiteral(", "));
        }
        QString operator()(const Yes&) const { return QStringLiteral("yes"); }
        QString operator()(const No&) const { return QStringLiteral("no"); }
    };
    return std::visit(Text {}, held_);
}

QCborValue FlagValue::json() const
{
    struct Json {
        QCborValue operator()(const None&) const { return QCborValue(QCborValue::Null); }
        QCborValue operator()(double value) const { return numberJson(value); }
        QCborValue operator()(const QString& value) const { return value; }
        QCborValue operator()(const QStringList& items) const { return QCborArray::fromStringList(items); }
        QCborValue operator()(const Object& fields) const
        {
            QCborMap object;
            for (auto it = fields.begin(); it != fields.end(); ++it) {
                if (const double* number = std::get_if<double>(&it.value().held))
                    object.insert(it.key(), numberJson(*number));
                else
                    object.insert(it.key(), std::get<QString>(it.value().held));
            }
            return object;
        }
        QCborValue operator()(const Yes&) const { return true; }
        QCborValue operator()(const No&) const { return false; }
    };
    return std::visit(Json {}, held_);
}

std::optional<FlagValue> FlagValue::from(const std::optional<QJsonValue>& json, const FlagSpec& spec)
{
    if (!json || json->isNull() || json->isUndefined()) {
        if (spec.kind == FlagKind::yesNo)
            return std::nullopt;
        return none();
    }
    const QJsonValue& value = *json;
    switch (spec.kind) {
    case FlagKind::yesNo:
        return yesNo(value);
    case FlagKind::number: {
        if (value.isString()) {
            const QString word = trimmedSpacesTabs(value.toString().toLower());
            if (word.isEmpty() || word == u"none" || word == u"null" || word == u"n/a")
                return none();
        }
        const std::optional<double> number = answerNumber(value);
        if (!number)
            return std::nullopt;
        return FlagValue::number(*number);
    }
    case FlagKind::text: {
        const QString text = FlagPrompts::jsonText(value).trimmed();
        if (text.isEmpty())
            return none();
        return FlagValue::text(text);
    }
    case FlagKind::list: {
        QStringList items;
        if (value.isArray()) {
            for (const QJsonValue& item : value.toArray()) {
                const std::optional<QString> text = itemText(item);
                if (text && !text->isEmpty())
                    items.append(*text);
            }
        } else if (const std::optional<QString> text = itemText(value); text && !text->isEmpty()) {
            // A string is one item even when it holds commas: the model was asked for an array.
            items.append(*text);
        }
        if (items.isEmpty())
            return none();
        return list(items);
    }
    case FlagKind::object:
        return objectFrom(value, spec);
    }
    return std::nullopt;
}

std::optional<FlagValue> FlagValue::typed(const QString& typedText, const FlagSpec& spec)
{
    const QString text = trimmedSpacesTabs(typedText);
    if (text.isEmpty())
        return std::nullopt;
    const QString lower = text.toLower();
    if (lower == u"none" || lower == u"null" || lower == u"[]") {
        if (spec.kind == FlagKind::yesNo)
            return std::nullopt;
        return none();
    }
    switch (spec.kind) {
    case FlagKind::yesNo:
        return yesNo(QJsonValue(text));
    case FlagKind::number: {
        const std::optional<double> number = strictNumber(text, true);
        if (!number)
            return std::nullopt;
        return FlagValue::number(*number);
    }
    case FlagKind::text:
        return FlagValue::text(text);
    case FlagKind::list: {
        qsizetype begin = 0;
        qsizetype end = text.size();
        while (begin < end && (text.at(begin) == u'[' || text.at(begin) == u']'))
            ++begin;
        while (end > begin && (text.at(end - 1) == u'[' || text.at(end - 1) == u']'))
            --end;
        QStringList items;
        for (const QString& piece : text.sliced(begin, end - begin).split(u',')) {
            const QString item = trimmedSpacesTabs(piece);
            if (!item.isEmpty())
                items.append(item);
        }
        if (items.isEmpty())
            return std::nullopt;
        return list(items);
    }
    case FlagKind::object:
        return typedObject(text, spec);
    }
    return std::nullopt;
}

QString FlagValue::asIfPrompt(const FlagSpec& spec)
{
    switch (spec.kind) {
    case FlagKind::yesNo:
        return QStringLiteral("true · false");
    case FlagKind::number:
        return QStringLiteral("none · 20");
    case FlagKind::text:
        return QStringLiteral("none · text");
    case FlagKind::list:
        return QStringLiteral("none · a, b, c");
    case FlagKind::object: {
        QStringList names;
        for (const FlagSpec::Detail& detail : spec.details.value_or(QList<FlagSpec::Detail> {}))
            names.append(detail.name + QStringLiteral(": …"));
        return QStringLiteral("none · ") + names.join(QStringLiteral(", "));
    }
    }
    return {};
}

} // namespace tovanel
