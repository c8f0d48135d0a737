#include "identification/data_json.h"

#include "base/uuid_text.h"
#include "engine/engine.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "text/references.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QList>

#include <algorithm>
#include <cmath>

namespace tovanel::DataJSON {

namespace {

// Keys that lead every object, in this order; the rest follow by code point.
int leading(const QString& key)
{
    if (key == u"name")
        return 0;
    if (key == u"id")
        return 1;
    if (key == u"kind")
        return 2;
    return 3;
}

bool keyBefore(const QString& a, const QString& b)
{
    const int ra = leading(a);
    const int rb = leading(b);
    if (ra != rb)
        return ra < rb;
    // By code point, not by UTF-16 unit: a character beyond the first plane sorts after U+FFFF.
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

QString hexUnit(char16_t unit)
{
    return QStringLiteral("\\u%1").arg(unsigned(unit), 4, 16, QLatin1Char('0'));
}

QString floating(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("null");
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // A whole number from 10^15 on is still a floating-point number in the document.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'E'))
        text += QStringLiteral(".0");
    return text;
}

QString uuidLower(const QUuid& id)
{
    return uuidText(id).toLower();
}

} // namespace

QString quote(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        switch (unit) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\b':
            out += QStringLiteral("\\b");
            break;
        case u'\f':
            out += QStringLiteral("\\f");
            break;
        default:
            if (unit < 0x20)
                out += hexUnit(unit);
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

QString encode(const QCborValue& value, const QString& indent)
{
    if (value.isMap()) {
        const QCborMap map = value.toMap();
        if (map.isEmpty())
            return QStringLiteral("{}");
        const QString inner = indent + QStringLiteral("  ");
        QStringList keys;
        for (auto it = map.begin(); it != map.end(); ++it)
            keys.append(it.key().toString());
        std::sort(keys.begin(), keys.end(), keyBefore);
        QStringList lines;
        for (const QString& key : keys)
            lines.append(inner + quote(key) + QStringLiteral(": ") + encode(map.value(key), inner));
        return QStringLiteral("{\n") + lines.join(QStringLiteral(",\n")) + u'\n' + indent + u'}';
    }
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("null");
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isInteger())
        return QString::number(value.toInteger());
    if (value.isDouble())
        return floating(value.toDouble());
    if (value.isArray()) {
        const QCborArray items = value.toArray();
        QStringList texts;
        for (const QCborValue& item : items)
            texts.append(quote(item.toString()));
        return u'[' + texts.join(QStringLiteral(", ")) + u']';
    }
    return quote(value.toString());
}

QString internetTime(const QDateTime& time, const QTimeZone& zone)
{
    const QDateTime there = time.toTimeZone(zone);
    QString text = there.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    const int offset = there.offsetFromUtc();
    if (offset == 0)
        return text + u'Z';
    const int minutes = std::abs(offset) / 60;
    text += offset < 0 ? u'-' : u'+';
    text += QStringLiteral("%1:%2")
                .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return text;
}

QString make(
    const QList<Project>& projects, const Published& published, const QUuid& id, const QTimeZone& zone)
{
    const Project* project = nullptr;
    const Behavior* behavior = nullptr;
    for (const Project& candidate : projects) {
        for (const Behavior& held : candidate.behaviors) {
            if (held.id == id) {
                behavior = &held;
                break;
            }
        }
        if (behavior) {
            project = &candidate;
            break;
        }
    }
    if (!project || !behavior)
        return QStringLiteral("{}");

    QCborMap flags;
    const auto readings = published.values.constFind(id);
    if (readings != published.values.cend()) {
        for (auto it = readings->begin(); it != readings->end(); ++it)
            flags.insert(it.key(), it.value().value.json());
    }
    if (behavior->compiled) {
        for (const FlagSpec& spec : behavior->compiled->publishes) {
            if (!flags.contains(spec.name))
                flags.insert(spec.name, QCborValue(QCborValue::Null));
        }
    }

    const auto asOf = published.asOf.constFind(id);
    const QCborValue asOfValue = asOf != published.asOf.cend() ? QCborValue(internetTime(*asOf, zone))
                                                               : QCborValue(QCborValue::Null);

    const QString kind = behavior->kind == BehaviorKind::translation
        ? L10n::text(QStringLiteral("Language Translation"))
        : L10n::text(QStringLiteral("Object Identification"));

    const QCborMap projectMap { { QStringLiteral("name"), project->name },
        { QStringLiteral("id"), uuidLower(project->id) } };
    const QCborMap behaviorMap { { QStringLiteral("name"), behavior->name },
        { QStringLiteral("id"), uuidLower(behavior->id) }, { QStringLiteral("kind"), kind } };

    const QString indent = QStringLiteral("  ");
    const QList<std::pair<QString, QCborValue>> members {
        { QStringLiteral("ref"), FlagRef::write({ project->name, behavior->name }) },
        { QStringLiteral("project"), projectMap },
        { QStringLiteral("behavior"), behaviorMap },
        { QStringLiteral("watching"), behavior->watching },
        { QStringLiteral("asOf"), asOfValue },
        { QStringLiteral("flags"), flags },
    };
    QStringList lines;
    for (const auto& [key, value] : members)
        lines.append(indent + u'"' + key + QStringLiteral("\": ") + encode(value, indent));
    return QStringLiteral("{\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n}");
}

QString make(const AppModel& model, const Engine& engine, const QUuid& id)
{
    return make(model.projects(), Published { engine.flagValues(), engine.flagsAsOf() }, id);
}

} // namespace tovanel::DataJSON
