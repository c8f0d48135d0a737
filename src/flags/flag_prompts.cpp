#include "flags/flag_prompts.h"

#include "base/json.h"
#include "text/names.h"
#include "text/white_space.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace tovanel::FlagPrompts {

namespace {

// The kind as the prompt names it; always English.
QString kindWord(const FlagSpec& spec)
{
    switch (spec.kind) {
    case FlagKind::yesNo:
        return QStringLiteral("yes/no");
    case FlagKind::number:
        return QStringLiteral("number");
    case FlagKind::text:
        return QStringLiteral("text");
    case FlagKind::list:
        return QStringLiteral("list");
    case FlagKind::object: {
        if (!spec.details)
            return QStringLiteral("object");
        QStringList names;
        for (const FlagSpec::Detail& detail : *spec.details)
            names.append(detail.name);
        return QStringLiteral("object: ") + names.join(QStringLiteral(", "));
    }
    }
    return {};
}

// The answer trimmed and unfenced, as both readers first take it.
QString bare(const QString& text)
{
    return unfenced(text.trimmed());
}

} // namespace

QString publishing(const QList<FlagSpec>& specs)
{
    if (specs.isEmpty())
        return {};
    QStringList lines;
    for (const FlagSpec& spec : specs) {
        const QString gives = spec.gives.isEmpty() ? QStringLiteral("as the instructions say") : spec.gives;
        lines.append(QStringLiteral("- \"") + spec.name + QStringLiteral("\" (") + kindWord(spec)
            + QStringLiteral("): ") + gives);
    }
    return QStringLiteral(
               "\n\nThis behavior also records flags, read from the picture alone, for other behaviors to "
               "use:\n")
        + lines.join(u'\n');
}

QString shape(const QList<FlagSpec>& specs)
{
    QStringList members;
    for (const FlagSpec& spec : specs)
        members.append(spec.shape());
    return QStringLiteral("\"flags\": {") + members.join(QStringLiteral(", ")) + u'}';
}

std::optional<FlagAnswer> answer(const QString& text, const QString& key)
{
    const QString body = bare(text);
    if (body.isEmpty())
        return std::nullopt;
    qsizetype first = -1;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body.at(i) == u'[' || body.at(i) == u'{') {
            first = i;
            break;
        }
    }
    if (first < 0)
        return std::nullopt;
    const QChar closer = body.at(first) == u'[' ? u']' : u'}';
    const qsizetype last = body.lastIndexOf(closer);
    if (last <= first)
        return std::nullopt;
    const Result<QJsonValue, JsonFailure> document
        = parseJsonBytes(body.sliced(first, last - first + 1).toUtf8());
    if (!document)
        return std::nullopt;
    if (document.value().isArray())
        return FlagAnswer { document.value().toArray(), std::nullopt };
    if (!document.value().isObject())
        return std::nullopt;

    const QJsonObject object = document.value().toObject();
    FlagAnswer result;
    const QJsonValue keyed = object.value(key);
    if (keyed.isArray()) {
        result.items = keyed.toArray();
    } else {
        // Members come in name order, so the array taken is the same for the same answer.
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.value().isArray()) {
                result.items = it.value().toArray();
                break;
            }
        }
    }
    const QJsonValue flags = object.value(QStringLiteral("flags"));
    if (flags.isObject())
        result.flags = flags.toObject();
    return result;
}

std::optional<QJsonObject> flagsAnswer(const QString& text)
{
    const std::optional<CutJsonObject> cut = cutJsonObject(bare(text));
    if (!cut)
        return std::nullopt;
    const QJsonObject& object = cut->object;
    const QJsonValue flags = object.value(QStringLiteral("flags"));
    if (flags.isObject())
        return flags.toObject();
    return object;
}

QMap<QString, FlagValue> values(const std::optional<QJsonObject>& flags, const QList<FlagSpec>& specs)
{
    QMap<QString, FlagValue> out;
    if (!flags)
        return out;
    for (const FlagSpec& spec : specs) {
        const QString wanted = Names::folded(spec.name);
        std::optional<QJsonValue> member;
        // Of several members that match one flag, the first in name order is read.
        for (auto it = flags->begin(); it != flags->end(); ++it) {
            if (Names::folded(it.key()) == wanted) {
                member = it.value();
                break;
            }
        }
        if (!member)
            continue;
        if (const std::optional<FlagValue> value = FlagValue::from(member, spec))
            out.insert(spec.name, *value);
    }
    return out;
}

QString unfenced(const QString& text)
{
    const QString fence = QStringLiteral("```");
    if (!text.startsWith(fence))
        return trimmedLineBreaks(text);
    const qsizetype firstBreak = text.indexOf(u'\n');
    if (firstBreak < 0)
        return {};
    QStringView rest = QStringView(text).sliced(firstBreak + 1);
    const qsizetype closing = rest.lastIndexOf(fence);
    if (closing >= 0)
        rest = rest.first(closing);
    return trimmedLineBreaks(rest);
}

QString jsonText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers that a double holds exactly are written without an exponent.
        if (std::isfinite(number) && std::round(number) == number && std::fabs(number) <= 9007199254740992.0)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
    case QJsonValue::Object:
        return QString::fromUtf8(encodeJsonBytes(value));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

} // namespace tovanel::FlagPrompts
