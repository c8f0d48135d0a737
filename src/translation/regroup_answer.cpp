#include "translation/regroup.h"

#include "base/json.h"
#include "flags/flag_prompts.h"
#include "text/white_space.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

// The reader of a re-sorting answer, apart from the request and its application so that it can be
// exercised alone.
namespace tovanel {

namespace {

// The number of an object: a whole JSON number, else its text read as a decimal integer with an
// optional sign. None for anything else (true, false, "1.5", " 2").
std::optional<qint64> position(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (std::isfinite(number) && std::round(number) == number) {
            // Far beyond any listed line either way; kept inside the integer range.
            return qint64(std::clamp(number, -1e15, 1e15));
        }
    }
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    static const QRegularExpression integer(QStringLiteral("^[+\\-\u2212]?[0-9]+$"));
    QString text = FlagPrompts::jsonText(value);
    if (!integer.match(text).hasMatch())
        return std::nullopt;
    const bool negative = text.startsWith(u'-') || text.startsWith(QChar(0x2212));
    if (text.startsWith(u'+') || negative)
        text.remove(0, 1);
    bool ok = false;
    const qint64 magnitude = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return negative ? -magnitude : magnitude;
}

} // namespace

std::optional<RegroupAnswer> parseRegroup(const QString& answer, int count)
{
    const qsizetype first = answer.indexOf(u'[');
    const qsizetype last = answer.lastIndexOf(u']');
    if (first < 0 || last <= first)
        return std::nullopt;
    const Result<QJsonValue, JsonFailure> document
        = parseJsonBytes(answer.sliced(first, last - first + 1).toUtf8());
    if (!document || !document.value().isArray())
        return std::nullopt;
    const QJsonArray items = document.value().toArray();
    for (const QJsonValue& item : items) {
        if (!item.isObject())
            return std::nullopt;
    }
    RegroupAnswer result;
    for (const QJsonValue& item : items) {
        const QJsonObject object = item.toObject();
        const std::optional<qint64> at = position(object.value(QStringLiteral("i")));
        if (!at || *at < 0 || *at >= count)
            continue;
        std::optional<QString> group;
        const QJsonValue named = object.value(QStringLiteral("group"));
        if (named.isString()) {
            const QString trimmed = trimmedSpaces(named.toString());
            if (!trimmed.isEmpty())
                group = trimmed;
        }
        result.insert(int(*at), group);
    }
    return result;
}

} // namespace tovanel
