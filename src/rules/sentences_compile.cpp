#include "base/json.h"
#include "rules/compile_failure.h"
#include "rules/decimal.h"
#include "rules/sentences.h"
#include "text/l10n.h"
#include "text/names.h"
#include "text/references.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <cmath>
#include <variant>

namespace tovanel::Sentences {

namespace {

QString trimmedText(const QJsonValue& value)
{
    return value.isString() ? value.toString().trimmed() : QString();
}

// The texts of an array, trimmed, without the empty ones; anything else holds none.
QStringList texts(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& item : value.toArray()) {
        const QString text = trimmedText(item);
        if (!text.isEmpty())
            out.append(text);
    }
    return out;
}

// A yes: true, the number 1 or the text "true" in any case. Anything else is no.
bool flag(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() == 1;
    return value.isString() && value.toString().toLower() == u"true";
}

// The number a condition compares with: a JSON number, or the number left of a text when only
// its digits, points and minus signs are kept. Never infinite or not a number.
std::optional<double> number(const QJsonValue& value)
{
    std::optional<double> found;
    if (value.isDouble()) {
        found = value.toDouble();
    } else if (value.isString()) {
        QString kept;
        for (const QChar c : value.toString()) {
            if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-')
                kept.append(c);
        }
        found = wholeDecimal(kept);
    }
    if (found && !std::isfinite(*found))
        return std::nullopt;
    return found;
}

// What makes two conditions equal, as Requirement's comparison sees it, given the read's key; each
// part apart, so no text of one part can pass for another.
QStringList identity(const Requirement& requirement, const QString& key)
{
    // 17 significant digits tell every two doubles apart; -0 and 0 are one value.
    const auto value = requirement.value
        ? QStringLiteral("v") + QString::number(*requirement.value == 0 ? 0.0 : *requirement.value, 'g', 17)
        : QString();
    return { key, QString::number(int(requirement.test)), value,
        requirement.detail ? QStringLiteral("d") + *requirement.detail : QString() };
}

Said reasonText(const L10n::Key& text, const QString& reference = {})
{
    return Said::make([&] { return L10n::text(text, { { QStringLiteral("reference"), reference } }); });
}

// One item of a rule's "requires". The first check that fails gives the reason.
std::variant<Requirement, CompileFailure> requirement(
    const QJsonValue& item, const QList<FlagRef>& readRefs, const Resolve& resolve)
{
    const auto failure = [](const QString& text, const QString& reference = {}) {
        return CompileFailure { reasonText(text, reference) };
    };
    if (!item.isObject())
        return failure(QStringLiteral("its condition could not be read"));
    const QJsonObject object = item.toObject();
    const std::optional<Requirement::Test> test = Requirement::testGiven(
        object.value(u"test").isString() ? object.value(u"test").toString() : QString());
    if (!test)
        return failure(QStringLiteral("its condition could not be read"));
    const QList<FlagRef> named = References::all(trimmedText(object.value(u"ref")));
    if (named.isEmpty())
        return failure(QStringLiteral("its condition names no flag in braces"));
    const FlagRef& reference = named.first();
    if (reference.parts.size() == 1)
        return failure(QStringLiteral("its condition is on its own flag {reference}, which it records"),
            reference.written);
    const FlagRef* matching = nullptr;
    for (const FlagRef& candidate : readRefs) {
        if (candidate.key() == reference.key()) {
            matching = &candidate;
            break;
        }
    }
    if (!matching)
        return failure(QStringLiteral("its condition names {reference}, which the instructions do not"),
            reference.written);

    Requirement made;
    made.read = *matching->read();
    made.test = *test;
    if (*test == Requirement::Test::above || *test == Requirement::Test::below) {
        made.value = number(object.value(u"value"));
        if (!made.value)
            return failure(QStringLiteral("its condition on {reference} gives no number"), reference.written);
    }
    if (const std::optional<FlagSpec> published = resolve ? resolve(made.read) : std::nullopt;
        published && !made.takes(published->kind)) {
        const FlagKind kind = published->kind;
        const QString written = reference.written;
        return CompileFailure { Said::make([&] {
            return L10n::text(QStringLiteral("{reference} is a {kind}, which that test does not take"),
                { { QStringLiteral("reference"), written },
                    { QStringLiteral("kind"), FlagKinds::title(kind) } });
        }) };
    }
    return made;
}

class Compiler {
public:
    Compiler(const QString& source, const Resolve& resolve)
        : resolve_(resolve)
    {
        for (const FlagRef& reference : References::distinct(source)) {
            if (reference.parts.size() == 2 || reference.parts.size() == 3)
                readRefs_.append(reference);
        }
    }

    void unplaced(const QStringList& lines)
    {
        for (const QString& line : lines)
            notUsed_.append(Said { line, line });
    }

    void rule(const QJsonValue& item)
    {
        if (!item.isObject())
            return;
        const QJsonObject object = item.toObject();
        Rule rule;
        rule.every = Every::parse(object.value(u"every"));
        rule.when = trimmedText(object.value(u"when"));
        static const QSet<QString> nothingWords { QStringLiteral("nothing"), QStringLiteral("none"),
            QStringLiteral("n/a"), QStringLiteral("-") };
        if (rule.every && nothingWords.contains(rule.when.toLower()))
            rule.when.clear();
        if (!rule.every && rule.when.isEmpty())
            return;
        const QString onlyIf = trimmedText(object.value(u"only_if"));

        // Made in the language of the line it names the rule in.
        const auto label = [&rule] { return rule.when.isEmpty() ? rule.every->shown() : rule.when; };

        // A step left out before others changes what those others do: they would act on what the
        // left-out step was to bring about, or on what it was to leave alone.
        std::optional<QString> leftOutBefore;
        std::optional<QString> leftOut;
        // An item that is not a text at all (an object, a number, null) stops the rule wherever it
        // stands: nothing says what it was to do, so no step of the rule can be trusted without it.
        std::optional<QString> unreadable;
        for (const QJsonValue& step : object.value(u"steps").toArray()) {
            if (!step.isString()) {
                if (!unreadable)
                    unreadable = QString::fromUtf8(encodeJsonBytes(step));
                continue;
            }
            const QString written = step.toString();
            if (const std::optional<Step> parsed = Step::parse(written)) {
                rule.steps.append(*parsed);
                if (leftOut && !leftOutBefore)
                    leftOutBefore = leftOut;
                continue;
            }
            if (!leftOut)
                leftOut = written.trimmed();
            if (const std::optional<Said> why = Step::notUsed(written))
                notUsed_.append(
                    Said::make([&] { return label() + QStringLiteral(": ") + why->description(); }));
            else
                notUsed_.append(Said::make([&] { return label() + QStringLiteral(": ") + written; }));
        }
        if (rule.steps.size() > Rule::mostSteps) {
            notUsed_.append(Said::make([&] {
                return L10n::counted(QStringLiteral("{rule}: more than {count} steps"), Rule::mostSteps,
                    { { QStringLiteral("rule"), label() } });
            }));
            return;
        }

        const auto notMade = [&](const Said& reason) {
            notUsed_.append(Said::make([&] {
                return L10n::text(QStringLiteral("{rule}: not made, as {reason}"),
                    { { QStringLiteral("rule"), label() }, { QStringLiteral("reason"), reason } });
            }));
        };
        if (const std::optional<QString> stopping = unreadable ? unreadable : leftOutBefore) {
            notMade(Said::make([&] {
                return L10n::text(QStringLiteral("“{step}” is not a step Tovanel can take"),
                    { { QStringLiteral("step"), *stopping } });
            }));
            return;
        }
        // Conditions are told apart by a form made once each: comparing every new one with all
        // before it would make an answer of many conditions take quadratic time.
        QSet<QStringList> taken;
        QSet<QString> tested;
        for (const QJsonValue& condition : object.value(u"requires").toArray()) {
            std::variant<Requirement, CompileFailure> made = requirement(condition, readRefs_, resolve_);
            if (const auto* failure = std::get_if<CompileFailure>(&made)) {
                notMade(failure->why);
                return;
            }
            const Requirement& requirement = std::get<Requirement>(made);
            const QString key = requirement.read.key();
            if (taken.contains(identity(requirement, key)))
                continue;
            taken.insert(identity(requirement, key));
            tested.insert(key);
            rule.requires_.append(requirement);
        }

        // A flag the condition words name must be one the rule tests, or the rule would act on a
        // condition nobody checks.
        for (const FlagRef& reference : References::all(onlyIf)) {
            const std::optional<FlagRead> read = reference.read();
            if (read && tested.contains(read->key()))
                continue;
            notMade(reference.parts.size() == 1
                    ? reasonText(
                        QStringLiteral("its condition is on its own flag {reference}, which it records"),
                        reference.written)
                    : reasonText(
                        QStringLiteral("its condition on {reference} could not be read"), reference.written));
            return;
        }

        if (!onlyIf.isEmpty())
            rule.onlyIf = onlyIf;
        rule.waitsForHands = flag(object.value(u"hands"));
        rule.fromFlag = !rule.every && flag(object.value(u"from_flag"));
        rules_.append(std::move(rule));
    }

    const QList<FlagRef>& readRefs() const { return readRefs_; }
    const QList<Rule>& rules() const { return rules_; }
    const QList<Said>& notUsed() const { return notUsed_; }

private:
    const Resolve& resolve_;
    QList<FlagRef> readRefs_;
    QList<Rule> rules_;
    QList<Said> notUsed_;
};

struct Record {
    FlagKind kind = FlagKind::text;
    QString gives;
};

// What the answer says each own flag records, by folded name; the first entry for a flag wins.
QHash<QString, Record> records(const QJsonObject& answer)
{
    QHash<QString, Record> table;
    QJsonArray items = answer.value(u"records").toArray();
    for (const QJsonValue& older : answer.value(u"publishes").toArray())
        items.append(older);
    for (const QJsonValue& item : std::as_const(items)) {
        if (!item.isObject())
            continue;
        const QJsonObject object = item.toObject();
        QString name;
        if (const QJsonValue flagValue = object.value(u"flag"); flagValue.isString()) {
            const QList<FlagRef> references = References::all(flagValue.toString());
            name = references.isEmpty() ? flagValue.toString() : references.first().flag();
        } else if (object.value(u"name").isString()) {
            name = object.value(u"name").toString();
        }
        const QString key = Names::folded(name);
        if (key.isEmpty() || table.contains(key))
            continue;
        Record record;
        record.kind = FlagKinds::given(
            object.value(u"kind").isString() ? object.value(u"kind").toString() : QString());
        if (object.value(u"records").isString())
            record.gives = object.value(u"records").toString().trimmed();
        else if (object.value(u"gives").isString())
            record.gives = object.value(u"gives").toString().trimmed();
        table.insert(key, record);
    }
    return table;
}

} // namespace

std::optional<Compiled> compile(const QString& answer, const QString& source, const Resolve& resolve)
{
    const std::optional<CutJsonObject> cut = cutJsonObject(answer);
    if (!cut)
        return std::nullopt;
    const QJsonObject& object = cut->object;

    Compiler compiler(source, resolve);
    const QStringList descriptions = texts(object.value(u"descriptions"));
    const QStringList unplaced = texts(object.value(u"unplaced"));
    compiler.unplaced(unplaced);
    for (const QJsonValue& rule : object.value(u"rules").toArray())
        compiler.rule(rule);

    const QHash<QString, Record> table = records(object);
    QList<FlagSpec> publishes;
    for (const QString& name : References::own(source)) {
        const Record record = table.value(Names::folded(name));
        publishes.append(FlagSpec { name, record.kind, std::nullopt, record.gives });
    }

    if (compiler.rules().isEmpty() && descriptions.isEmpty() && publishes.isEmpty()
        && compiler.notUsed().isEmpty() && !source.trimmed().isEmpty())
        return std::nullopt;

    Compiled compiled;
    compiled.source = source;
    QStringList sentences;
    for (const QString& description : descriptions)
        sentences.append(description.endsWith(u'.') ? description : description + u'.');
    for (const FlagSpec& spec : std::as_const(publishes))
        sentences.append(spec.sentence());
    for (const Rule& rule : compiler.rules())
        sentences.append(rule.sentence());
    compiled.sentences = sentences.join(u'\n');
    compiled.rules = compiler.rules();
    QStringList english;
    for (const Said& line : compiler.notUsed()) {
        compiled.notUsed.append(line.shown);
        english.append(line.english);
    }
    compiled.notUsedEnglish = english;
    compiled.unplaced = unplaced;
    compiled.publishes = publishes;
    for (const FlagRef& reference : compiler.readRefs())
        compiled.reads.append(*reference.read());
    compiled.braces = true;
    compiled.parts = cut->text;

    // A reference the sentences dropped would leave the rules blind to a flag the user named.
    QSet<QString> kept;
    for (const FlagRef& reference : References::all(compiled.sentences))
        kept.insert(reference.key());
    for (const FlagRef& reference : References::distinct(source)) {
        if (!kept.contains(reference.key()))
            compiled.lost.append(reference.written);
    }
    return compiled;
}

} // namespace tovanel::Sentences
