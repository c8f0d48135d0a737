/*
 * Turns the text of one step, such as "press Ctrl+F", into a typed action, and gives that action
 * back as words for people or as JSON. Step::parse cleans the text and picks a form by its opening
 * words; once a form matches, its helper alone decides, and a refusal there is final. Steps made
 * from text go through the small factories, which store what they are given, so the checks sit in
 * the parse helpers. Step::notUsed explains a refused press step from the same cleaned keys. Text
 * and JSON both end in the one variant `action`.
 */
#include "rules/step.h"

#include "rules/decimal.h"
#include "rules/keys.h"
#include "text/l10n.h"
#include "text/white_space.h"

#include <cmath>
#include <cstdio>

namespace tovanel {

// A click without a target acts on the object the rule found.
Step Step::click(Click kind, std::optional<QString> target)
{
    return Step { ClickStep { kind, std::move(target) } };
}

Step Step::press(const QString& keys)
{
    return Step { PressStep { keys } };
}

Step Step::type(const QString& text)
{
    return Step { TypeStep { text } };
}

Step Step::scroll(bool up, bool overArea)
{
    return Step { ScrollStep { up, overArea } };
}

// Takes the seconds as given; parseWait is what keeps a step's text within 0 to 60.
Step Step::wait(double seconds)
{
    return Step { WaitStep { seconds } };
}

QString Step::number(double value)
{
    // Whole means equal to itself rounded half away from zero; 2^63 is the first double past the
    // signed 64-bit range.
    if (std::isfinite(value) && std::round(value) == value && value >= -9223372036854775808.0
        && value < 9223372036854775808.0)
        return QString::number(qint64(value));
    // "%g" keeps six significant digits and drops trailing zeros: 0.5 gives "0.5" and 1.2345678
    // gives "1.23457". Its longest output is far shorter than the buffer.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return QString::fromLatin1(buffer);
}

namespace {

// Straight and typographic, double and single.
bool isQuote(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'"' || u == u'\'' || u == 0x201C || u == 0x201D || u == 0x2018 || u == 0x2019;
}

// Takes off every quote at either end, paired or not, as quotes around a key's name carry no
// meaning. Typed text goes through withoutOuterQuotes instead.
QString trimmedQuotes(QStringView text)
{
    while (!text.isEmpty() && isQuote(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isQuote(text.back()))
        text.chop(1);
    return text.toString();
}

// Typed text keeps the quotes that belong to it: only one pair that encloses the whole is taken
// off, so `He said "hi"` keeps its closing quote.
QString withoutOuterQuotes(QStringView text)
{
    // A lone quote is both first and last character and would pass for a pair below, leaving a
    // slice of length -1.
    if (text.size() < 2)
        return text.toString();
    const char16_t first = text.front().unicode();
    const char16_t last = text.back().unicode();
    // Straight quotes close with the same character; typographic ones must be an opening and a
    // closing quote, in that order.
    const bool pair = (first == last && (first == u'"' || first == u'\''))
        || (first == 0x201C && last == 0x201D) || (first == 0x2018 && last == 0x2019);
    return pair ? text.sliced(1, text.size() - 2).toString() : text.toString();
}

// Whether the word stands in the text on its own, not inside a longer word ("orbit" holds no "bit").
bool hasWord(QStringView text, QStringView word)
{
    // A hit inside a longer word does not end the search. In "orbit bit" the hit at 2 fails
    // because a letter stands before it, and the one at 6 counts.
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const qsizetype end = at + word.size();
        const bool startsWord = at == 0 || !text[at - 1].isLetterOrNumber();
        const bool endsWord = end == text.size() || !text[end].isLetterOrNumber();
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

// What a click acts on: none for the found object itself, else the name of the object.
std::optional<QString> clickTarget(const QString& rest)
{
    // The lower-case copy serves only the tests; the name is returned from `rest`, so its capitals
    // survive. "it twice" still means the found object, while "item" is a name, as the space after
    // "it" is part of the test.
    const QString lower = rest.toLower();
    if (lower.isEmpty() || lower == u"it" || lower == u"on it" || lower == u"the object"
        || lower.startsWith(u"it "))
        return std::nullopt;
    // Only a lower-case "on" is the preposition: "On Send" may be the button's name.
    if (rest.startsWith(u"on "))
        return rest.mid(3);
    return rest;
}

std::optional<Step> parseClick(const QString& text, const QString& lower)
{
    struct Prefix {
        QStringView word;
        Step::Click kind;
    };
    // No entry is the beginning of another, so their order does not decide the match. A new word
    // that begins like an existing one would have to stand before it.
    static constexpr std::array<Prefix, 7> prefixes { {
        { u"double-click", Step::Click::double_ },
        { u"double click", Step::Click::double_ },
        { u"right-click", Step::Click::right },
        { u"right click", Step::Click::right },
        { u"left-click", Step::Click::left },
        { u"left click", Step::Click::left },
        { u"click", Step::Click::left },
    } };
    for (const Prefix& prefix : prefixes) {
        if (lower.startsWith(prefix.word))
            return Step::click(
                prefix.kind, clickTarget(trimmedSpaces(QStringView(text).sliced(prefix.word.size()))));
    }
    return std::nullopt;
}

// The keys of a press step's text after "press ", without the words around the key's name.
QString pressKeys(QStringView rest)
{
    // The order matters: quotes come off first, and "the " before "key ", so that "the key F5"
    // becomes "key F5" and then "F5". "the Enter key" becomes "Enter".
    QString keys = trimmedQuotes(trimmedSpaces(rest));
    if (keys.toLower().startsWith(u"the "))
        keys.remove(0, 4);
    if (keys.toLower().startsWith(u"key "))
        keys.remove(0, 4);
    if (keys.toLower().endsWith(u" key"))
        keys.chop(4);
    if (keys.toLower().endsWith(u" button"))
        keys.chop(7);
    return keys;
}

std::optional<Step> parsePress(QStringView rest)
{
    const QString keys = pressKeys(rest);
    // Keys::parse serves only as a check here; the step keeps the cleaned text, not the parsed
    // keys.
    if (!Keys::parse(keys))
        return std::nullopt;
    return Step::press(keys);
}

std::optional<Step> parseType(QStringView rest)
{
    // Spaces are trimmed before the quotes come off, so spaces inside the quotes are still typed.
    // A pair of quotes with nothing between them leaves no text and makes no step.
    const QString text = withoutOuterQuotes(trimmedSpaces(rest));
    if (text.isEmpty())
        return std::nullopt;
    return Step::type(text);
}

std::optional<Step> parseWait(QStringView lowerRest)
{
    const QString rest = trimmedSpaces(lowerRest);
    // A bare "wait", "wait a moment" and "wait a bit" name no time and get half a second.
    if (rest.isEmpty() || hasWord(rest, u"moment") || hasWord(rest, u"bit"))
        return Step::wait(0.5);
    const std::optional<LeadingDecimal> number = leadingDecimal(rest);
    if (!number || std::isnan(number->value) || number->value < 0)
        return std::nullopt;
    const QString unit = trimmedSpaces(QStringView(rest).sliced(number->length));
    // A number without a unit counts as seconds. "500 ms" gives 0.5 and "1 min" gives 60.
    double seconds = number->value;
    if (unit.startsWith(u"ms") || unit.startsWith(u"milli"))
        seconds /= 1000;
    else if (unit.startsWith(u"min"))
        seconds *= 60;
    // Checked after the unit is applied, so "1 min" passes while "2 min", which is 120, is
    // refused. An infinite number is refused here as well.
    if (seconds > 60)
        return std::nullopt;
    return Step::wait(seconds);
}

} // namespace

namespace {

// The text as the forms test it: trimmed, without the full stops and commas that end a sentence.
QString stepText(QStringView input)
{
    QString text = input.toString().trimmed();
    // Only marks at the very end go, so "type Hello." types Hello, while in a quoted "Hello." the
    // closing quote comes last and the stop stays.
    while (!text.isEmpty() && (text.back() == u'.' || text.back() == u';' || text.back() == u','))
        text.chop(1);
    return text;
}

} // namespace

// Gives a reason for press steps only; for others the compiler reports the step as written. The
// keys are cleaned by pressKeys as in parsing, so the reason concerns the same text that was
// refused.
std::optional<Said> Step::notUsed(QStringView input)
{
    const QString text = stepText(input);
    if (!text.toLower().startsWith(u"press "))
        return std::nullopt;
    return Keys::notUsed(pressKeys(QStringView(text).sliced(6)));
}

std::optional<Step> Step::parse(QStringView input)
{
    const QString text = stepText(input);
    const QString lower = text.toLower();

    if (auto click = parseClick(text, lower))
        return click;
    // The space is part of the test, and the text is already trimmed, so a bare "press" matches no
    // form and gives no step.
    if (lower.startsWith(u"press "))
        return parsePress(QStringView(text).sliced(6));
    if (lower.startsWith(u"type "))
        return parseType(QStringView(text).sliced(5));
    if (lower.startsWith(u"scroll ")) {
        // The word counts anywhere in the step: "scroll down in the list area" scrolls over the
        // area, a plain "scroll down" over the object.
        const bool overArea = lower.contains(u"area");
        if (lower.startsWith(u"scroll up"))
            return Step::scroll(true, overArea);
        if (lower.startsWith(u"scroll down"))
            return Step::scroll(false, overArea);
        return std::nullopt;
    }
    // Tested without a space after it, so that a bare "wait" is a step too. The lower-case text is
    // enough, as nothing of its wording is kept.
    if (lower.startsWith(u"wait"))
        return parseWait(QStringView(lower).sliced(4));
    return std::nullopt;
}

QString Step::description() const
{
    if (const auto* click = std::get_if<ClickStep>(&action)) {
        if (!click->target) {
            switch (click->kind) {
            case Click::left:
                return L10n::text(QStringLiteral("click it"));
            case Click::right:
                return L10n::text(QStringLiteral("right-click it"));
            case Click::double_:
                return L10n::text(QStringLiteral("double-click it"));
            }
        }
        const L10n::Values values { { QStringLiteral("object"), click->target.value_or(QString()) } };
        switch (click->kind) {
        case Click::left:
            return L10n::text(QStringLiteral("click {object}"), values);
        case Click::right:
            return L10n::text(QStringLiteral("right-click {object}"), values);
        case Click::double_:
            return L10n::text(QStringLiteral("double-click {object}"), values);
        }
    }
    if (const auto* press = std::get_if<PressStep>(&action))
        return L10n::text(QStringLiteral("press {keys}"), { { QStringLiteral("keys"), press->keys } });
    if (const auto* type = std::get_if<TypeStep>(&action))
        return L10n::text(QStringLiteral("type \"{text}\""), { { QStringLiteral("text"), type->text } });
    if (const auto* scroll = std::get_if<ScrollStep>(&action)) {
        if (scroll->overArea)
            return scroll->up ? L10n::text(QStringLiteral("scroll up over the area"))
                              : L10n::text(QStringLiteral("scroll down over the area"));
        return scroll->up ? L10n::text(QStringLiteral("scroll up over it"))
                          : L10n::text(QStringLiteral("scroll down over it"));
    }
    // Only a wait is left by now. A new kind of action needs its own branch above, or std::get
    // throws here.
    return L10n::text(QStringLiteral("wait {seconds} s"),
        { { QStringLiteral("seconds"), Step::number(std::get<WaitStep>(action).seconds) } });
}

namespace {

// readJson takes any name listed here that has no branch of its own for a wait, so a new name
// needs its branch there and in toJson.
constexpr std::array caseKeys { u"click", u"press", u"type", u"scroll", u"wait" };

} // namespace

void readJson(const JsonIn& in, Step& out)
{
    if (!in.expectObject())
        return;
    // Counts all known keys instead of stopping at the first, so that an object naming two actions
    // is refused and not read as one of them.
    int found = 0;
    const char16_t* which = nullptr;
    for (const char16_t* key : caseKeys) {
        if (in.hasKey(key)) {
            ++found;
            which = key;
        }
    }
    // No step this version knows: a newer version's, kept whole by whatever keeps the rules.
    if (found == 0 && !in.value().toObject().isEmpty()) {
        in.failUnknownWord(QStringLiteral("no step this version knows"));
        return;
    }
    // Reached with an empty object or with several known keys. Past this check `which` points to
    // the one key found.
    if (found != 1) {
        in.fail(QStringLiteral("Invalid number of keys found, expected one."));
        return;
    }
    const QStringView key(which);
    const JsonIn inner = in.at(key);
    if (!inner.expectObject())
        return;
    if (key == u"click") {
        Step::ClickStep click;
        click.kind = inner.required<Step::Click>(u"_0");
        // Optional, unlike the kind, because a click on the found object has no target.
        click.target = inner.maybe<QString>(u"target");
        out.action = click;
    } else if (key == u"press") {
        out.action = Step::PressStep { inner.required<QString>(u"_0") };
    } else if (key == u"type") {
        out.action = Step::TypeStep { inner.required<QString>(u"_0") };
    } else if (key == u"scroll") {
        Step::ScrollStep scroll;
        scroll.up = inner.required<bool>(u"up");
        scroll.overArea = inner.required<bool>(u"overArea");
        out.action = scroll;
    } else {
        out.action = Step::WaitStep { inner.required<double>(u"_0") };
    }
}

// Writes the form readJson takes: one outer key for the action around an object of its values, as
// in {"scroll": {"up": true, "overArea": false}}. Keys must stay equal on both sides, or stored
// steps no longer load.
QJsonValue toJson(const Step& value)
{
    JsonObjectOut inner;
    QStringView key;
    if (const auto* click = std::get_if<Step::ClickStep>(&value.action)) {
        key = u"click";
        inner.put(u"_0", click->kind);
        inner.putIf(u"target", click->target);
    } else if (const auto* press = std::get_if<Step::PressStep>(&value.action)) {
        key = u"press";
        inner.put(u"_0", press->keys);
    } else if (const auto* type = std::get_if<Step::TypeStep>(&value.action)) {
        key = u"type";
        inner.put(u"_0", type->text);
    } else if (const auto* scroll = std::get_if<Step::ScrollStep>(&value.action)) {
        key = u"scroll";
        inner.put(u"up", scroll->up);
        inner.put(u"overArea", scroll->overArea);
    } else {
        key = u"wait";
        inner.put(u"_0", std::get<Step::WaitStep>(value.action).seconds);
    }
    QJsonObject outer;
    outer.insert(key, inner.object());
    return outer;
}

} // namespace tovanel
