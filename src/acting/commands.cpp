/*
 * Turns a command the user told into a chat request, reads the model's answer back as checked
 * steps, and picks the found object a click means. The closing prompt tells the model the form
 * that parse() reads, so the two must change together. parse() gives either a complete Parsed or
 * the first reason to refuse, never part of a command. Parsed::targets() lists the names to look
 * for, and match() compares such a name with the objects found, both split by words(). Nothing is
 * kept between calls but the two fixed prompt texts.
 */
#include "acting/commands.h"

#include "base/json.h"
#include "rules/rule.h"
#include "text/l10n.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tovanel::Commands {

namespace {

const QString& openingText()
{
    static const QString text = QStringLiteral(
        "The user told Tovanel to do something now in the program it watches — once, or again and again on "
        "a timer their message gives. Give the steps their message says, from their words alone. The "
        "instructions below only say what their words name; never take a step from them.");
    return text;
}

// The JSON keys named here are those parse() looks up. With "steps" renamed only here, answers in
// the new form would be refused; with "hands" renamed, they would read as false without any
// failure.
const QString& closingText()
{
    static const QString text = QStringLiteral(
        "Each step begins with one of: click, right-click, double-click, press, type, scroll up, scroll "
        "down, wait.\n"
        "A click names what to click as the user did: \"click the platform\".\n"
        "Keys exactly as written: \"press C\".\n"
        "A wait in seconds: \"wait 0.5 s\".\n"
        "\"hands\" is true only when the message itself says to wait until the user is not using the "
        "keyboard or mouse — never because the instructions say it of a rule.\n"
        "\"every\" is the timer the message gives — \"every 2 minutes\", \"every 30 to 60 seconds\" — in "
        "seconds as {\"min\": 30, \"max\": 60}, the same number twice for one time, and null when it says "
        "to do it once."
        "\n\n"
        "Answer with one JSON object and nothing else: {\"every\": null, \"hands\": false, \"steps\": "
        "[\"click the platform\", \"press C\"]}");
    return text;
}

// The lambda holds copies of the key and values, since callers pass temporaries that are gone once
// the failure is returned.
CompileFailure failure(const L10n::Key& key, const L10n::Values& values = {})
{
    return { Said::make([key, values] { return L10n::text(key, values); }) };
}

// Words that say nothing about which object is meant.
bool filler(const QString& word)
{
    return word == u"the" || word == u"a" || word == u"an" || word == u"on";
}

} // namespace

QStringList Parsed::targets() const
{
    QStringList names;
    for (const Step& step : steps) {
        const auto* click = std::get_if<ClickStep>(&step.action);
        if (click && click->target && !names.contains(*click->target))
            names.append(*click->target);
    }
    return names;
}

QList<ChatTurn> turns(const QString& text, const QString& instructions)
{
    ChatTurn system;
    system.role = ChatTurn::Role::system;
    // The placeholder stands in for empty instructions, so that the opening's "instructions below"
    // still refers to something.
    system.text = openingText() + QStringLiteral("\n\n")
        + (instructions.isEmpty() ? QStringLiteral("(no instructions)") : instructions)
        + QStringLiteral("\n\n") + closingText();
    ChatTurn user;
    user.role = ChatTurn::Role::user;
    user.text = text;
    return { system, user };
}

std::variant<Parsed, CompileFailure> parse(const QString& answer)
{
    const std::optional<CutJsonObject> cut = cutJsonObject(answer);
    // An empty "steps" array passes here and is refused after the loop, with a reason of its own.
    if (!cut || cut->object.isEmpty() || !cut->object.value(QStringLiteral("steps")).isArray())
        return failure(QStringLiteral("its steps could not be read"));
    const QJsonObject& object = cut->object;

    Parsed parsed;
    for (const QJsonValue& element : object.value(QStringLiteral("steps")).toArray()) {
        // An item that is not a text is no step either, and is named as the model wrote it.
        if (!element.isString())
            return failure(QStringLiteral("“{step}” is not a step Tovanel can take"),
                { { QStringLiteral("step"), QString::fromUtf8(encodeJsonBytes(element)) } });
        const QString written = element.toString();
        const std::optional<Step> step = Step::parse(written);
        // One step the grammar does not know refuses the whole command: acting on the others alone
        // would do something the user did not ask for.
        if (!step && Step::notUsed(written))
            return CompileFailure { *Step::notUsed(written) };
        // Comes after notUsed(), whose own reason for a step wins over this general one.
        if (!step)
            return failure(QStringLiteral("“{step}” is not a step Tovanel can take"),
                { { QStringLiteral("step"), written } });
        parsed.steps.append(*step);
    }
    if (parsed.steps.isEmpty())
        return failure(QStringLiteral("it says nothing to do"));
    // Counted after the loop, so a list that is too long and also holds a bad step is refused for
    // the bad step.
    if (std::optional<CompileFailure> refused = tooMany(parsed.steps.size()))
        return *std::move(refused);

    // Only a JSON true counts: "true" as a text, 1, null or a missing key all leave the wait off.
    const QJsonValue hands = object.value(QStringLiteral("hands"));
    parsed.waitsForHands = hands.isBool() && hands.toBool();
    parsed.every = Every::parse(object.value(QStringLiteral("every")));
    return parsed;
}

std::optional<CompileFailure> tooMany(qsizetype steps)
{
    if (steps <= Rule::mostSteps)
        return std::nullopt;
    return CompileFailure { Said::make(
        [] { return L10n::counted(QStringLiteral("more than {count} steps"), Rule::mostSteps); }) };
}

// "Click the Reply-All button" gives click, reply, all and button. A text of fillers or
// punctuation alone gives an empty set.
QSet<QString> words(const QString& text)
{
    QSet<QString> found;
    QString word;
    const auto keep = [&] {
        if (!word.isEmpty() && !filler(word))
            found.insert(word);
        word.clear();
    };
    // Goes by whole code points, because a letter outside the basic plane is two QChars, neither
    // of them a letter by itself.
    for (const char32_t c : text.toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(c))
            word.append(QString::fromUcs4(&c, 1));
        else
            keep();
    }
    // The last word has no separator after it to store it.
    keep();
    return found;
}

std::optional<Found> match(const QString& target, const QList<Found>& found)
{
    if (found.isEmpty())
        return std::nullopt;
    const QSet<QString> wanted = words(target);
    // Starting below zero makes the first object the best even with nothing in common, so best is
    // never null once the loop ends.
    qsizetype bestShared = -1;
    const Found* best = nullptr;
    for (const Found& object : found) {
        // intersect() changes the temporary set of the object's words, so wanted stays whole for
        // the next object. For the target "send button", "Send icon" scores 1 and "Send button" 2.
        const qsizetype shared = words(object.name).intersect(wanted).size();
        // A later object wins only with strictly more words in common: the answer's order decides ties.
        if (shared > bestShared) {
            bestShared = shared;
            best = &object;
        }
    }
    // A lone object is taken even at a score of 0; among several, 0 means no match rather than the
    // first one.
    if (found.size() == 1 || bestShared > 0)
        return *best;
    return std::nullopt;
}

} // namespace tovanel::Commands
