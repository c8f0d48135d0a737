#include "flags/flag_model.h"

#include "flags/flag_value.h"
#include "rules/step.h"
#include "text/l10n.h"

#include <QStringList>

namespace tovanel {

namespace {

// What `above` and `below` compare: a number, the size of a list, an object's number field; none
// of a list flag counts as an empty list.
std::optional<double> measure(
    const FlagValue& value, const std::optional<QString>& detail, std::optional<FlagKind> kind)
{
    switch (value.which()) {
    case FlagValue::Case::number:
        return *value.asNumber();
    case FlagValue::Case::list:
        return double(value.asList()->size());
    case FlagValue::Case::none:
        if (kind == FlagKind::list)
            return 0.0;
        return std::nullopt;
    case FlagValue::Case::object: {
        if (!detail)
            return std::nullopt;
        const FlagValue::Object& fields = *value.asObject();
        for (auto field = fields.cbegin(); field != fields.cend(); ++field) {
            if (field.key().compare(*detail, Qt::CaseInsensitive) != 0)
                continue;
            if (const double* number = std::get_if<double>(&field.value().held))
                return *number;
            return std::nullopt;
        }
        return std::nullopt;
    }
    case FlagValue::Case::text:
    case FlagValue::Case::yes:
    case FlagValue::Case::no:
        break;
    }
    return std::nullopt;
}

// Whether a value holds something: anything but no, none and the empty list.
bool holdsSomething(const FlagValue& value)
{
    switch (value.which()) {
    case FlagValue::Case::list:
        return !value.asList()->isEmpty();
    case FlagValue::Case::no:
    case FlagValue::Case::none:
        return false;
    case FlagValue::Case::number:
    case FlagValue::Case::text:
    case FlagValue::Case::object:
    case FlagValue::Case::yes:
        break;
    }
    return true;
}

} // namespace

FlagKind FlagKinds::given(const QString& word)
{
    const QString lower = word.toLower();
    const auto has = [&lower](const char* part) { return lower.contains(QLatin1StringView(part)); };
    if (has("yes") || has("bool") || has("true"))
        return FlagKind::yesNo;
    if (lower.startsWith(u"num") || has("int") || has("percent") || has("float"))
        return FlagKind::number;
    if (has("list") || has("array"))
        return FlagKind::list;
    return FlagKind::text;
}

QString FlagKinds::title(FlagKind kind)
{
    switch (kind) {
    case FlagKind::yesNo:
        return L10n::text(QStringLiteral("yes/no"));
    case FlagKind::number:
        return L10n::text(QStringLiteral("number"));
    case FlagKind::text:
        return L10n::text(QStringLiteral("text"));
    case FlagKind::list:
        return L10n::text(QStringLiteral("list"));
    case FlagKind::object:
        break;
    }
    return L10n::text(QStringLiteral("object"));
}

QString FlagSpec::shape() const
{
    const QString quoted = u'"' + name + u'"';
    switch (kind) {
    case FlagKind::yesNo:
        return quoted + QStringLiteral(": true or false");
    case FlagKind::number:
        return quoted + QStringLiteral(": <number> or null");
    case FlagKind::text:
        return quoted + QStringLiteral(": \"<text>\" or null");
    case FlagKind::list:
        return quoted + QStringLiteral(": [\"<thing>\", ...] or []");
    case FlagKind::object: {
        QStringList fields;
        for (const Detail& detail : details.value_or(QList<Detail> {}))
            fields.append(u'"' + detail.name + QStringLiteral("\": ")
                + (detail.number ? QStringLiteral("<number>") : QStringLiteral("\"<text>\"")));
        return quoted + QStringLiteral(": {") + fields.join(QStringLiteral(", "))
            + QStringLiteral("} or null");
    }
    }
    return quoted;
}

QString FlagSpec::kindText() const
{
    if (kind != FlagKind::object || !details)
        return FlagKinds::title(kind);
    QStringList names;
    for (const Detail& detail : *details)
        names.append(detail.name);
    return L10n::text(
        QStringLiteral("object: {details}"), { { QStringLiteral("details"), names.join(u", ") } });
}

QString FlagSpec::sentence() const
{
    QString text;
    if (kind == FlagKind::object) {
        QStringList fields;
        for (const Detail& detail : details.value_or(QList<Detail> {}))
            fields.append(
                detail.name + (detail.number ? QStringLiteral(" (a number)") : QStringLiteral(" (a text)")));
        text = QStringLiteral("It publishes the flag \"") + name + QStringLiteral("\", an object with ")
            + fields.join(u", ");
    } else {
        text = QStringLiteral("It records {{") + name + QStringLiteral("}}");
        switch (kind) {
        case FlagKind::yesNo:
            text += QStringLiteral(", yes or no");
            break;
        case FlagKind::number:
            text += QStringLiteral(", a number");
            break;
        case FlagKind::text:
            text += QStringLiteral(", a text");
            break;
        case FlagKind::list:
            text += QStringLiteral(", a list of things");
            break;
        case FlagKind::object:
            break;
        }
    }
    if (!gives.isEmpty())
        text += QStringLiteral(": ") + gives;
    if (!text.endsWith(u'.'))
        text += u'.';
    return text;
}

std::optional<Requirement::Test> Requirement::testGiven(const QString& word)
{
    QString squeezed = word.toLower();
    squeezed.remove(u' ');
    squeezed.remove(u'_');
    static const QList<std::pair<Test, QStringList>> words {
        { Test::yes, { QStringLiteral("yes"), QStringLiteral("true"), QStringLiteral("is") } },
        { Test::no,
            { QStringLiteral("no"), QStringLiteral("false"), QStringLiteral("isnot"),
                QStringLiteral("not") } },
        { Test::there,
            { QStringLiteral("there"), QStringLiteral("present"), QStringLiteral("exists"),
                QStringLiteral("hasavalue"), QStringLiteral("notempty"), QStringLiteral("any") } },
        { Test::notThere,
            { QStringLiteral("notthere"), QStringLiteral("absent"), QStringLiteral("none"),
                QStringLiteral("missing"), QStringLiteral("empty"), QStringLiteral("nothing") } },
        { Test::above,
            { QStringLiteral("above"), QStringLiteral("over"), QStringLiteral("morethan"),
                QStringLiteral(">"), QStringLiteral("greaterthan"), QStringLiteral("more") } },
        { Test::below,
            { QStringLiteral("below"), QStringLiteral("under"), QStringLiteral("lessthan"),
                QStringLiteral("<"), QStringLiteral("fewerthan"), QStringLiteral("less"),
                QStringLiteral("fewer") } },
    };
    for (const auto& [test, spellings] : words) {
        if (spellings.contains(squeezed))
            return test;
    }
    return std::nullopt;
}

bool Requirement::takes(FlagKind kind) const
{
    switch (test) {
    case Test::yes:
    case Test::no:
        return kind == FlagKind::yesNo;
    case Test::there:
    case Test::notThere:
        return true;
    case Test::above:
    case Test::below:
        break;
    }
    return kind == FlagKind::number || kind == FlagKind::list || (kind == FlagKind::object && detail);
}

std::optional<bool> Requirement::isMet(
    const std::optional<FlagValue>& given, std::optional<FlagKind> kind) const
{
    if (!given)
        return std::nullopt;
    switch (test) {
    case Test::yes:
    case Test::there:
        return holdsSomething(*given);
    case Test::no:
    case Test::notThere:
        return !holdsSomething(*given);
    case Test::above:
    case Test::below:
        break;
    }
    const std::optional<double> measured = measure(*given, detail, kind);
    if (!measured || !value)
        return false;
    return test == Test::above ? *measured > *value : *measured < *value;
}

QString Requirement::description() const
{
    const L10n::Values values { { QStringLiteral("flag"), read.written() },
        { QStringLiteral("detail"), detail.value_or(QString()) },
        { QStringLiteral("value"), Step::number(value.value_or(0)) } };
    switch (test) {
    case Test::yes:
        return L10n::text(QStringLiteral("{flag} is yes"), values);
    case Test::no:
        return L10n::text(QStringLiteral("{flag} is no"), values);
    case Test::there:
        return L10n::text(QStringLiteral("{flag} is there"), values);
    case Test::notThere:
        return L10n::text(QStringLiteral("{flag} is not there"), values);
    case Test::above:
        return detail ? L10n::text(QStringLiteral("{flag} {detail} above {value}"), values)
                      : L10n::text(QStringLiteral("{flag} above {value}"), values);
    case Test::below:
        break;
    }
    return detail ? L10n::text(QStringLiteral("{flag} {detail} below {value}"), values)
                  : L10n::text(QStringLiteral("{flag} below {value}"), values);
}

QString Requirement::sentence() const
{
    QString text = read.written();
    if (detail)
        text += u' ' + *detail;
    switch (test) {
    case Test::yes:
        return text + QStringLiteral(" is yes");
    case Test::no:
        return text + QStringLiteral(" is no");
    case Test::there:
        return text + QStringLiteral(" has a value");
    case Test::notThere:
        return text + QStringLiteral(" has no value");
    case Test::above:
        return text + QStringLiteral(" is above ") + Step::number(value.value_or(0));
    case Test::below:
        break;
    }
    return text + QStringLiteral(" is below ") + Step::number(value.value_or(0));
}

bool Requirement::operator==(const Requirement& other) const
{
    return read.key() == other.read.key() && test == other.test && detail == other.detail
        && value == other.value;
}

} // namespace tovanel
