/*
 * Words a rule in two ways and stores it. description is for people, in the language being made;
 * sentence is for models, in English, and Compiled compares its exact text with stored lines to
 * tell rules from descriptions, so a change of its wording reaches further than the prompt. Both
 * build the text in the same order: timer or event, steps, condition, then the wait for still
 * hands.
 */
#include "rules/rule.h"

#include "flags/flag_json.h"
#include "text/l10n.h"

#include <QStringList>

namespace tovanel {

// True as soon as one click has no target or one scroll has no area of its own; other kinds of
// step do not count, so a rule of waits alone gives false.
bool Rule::needsObject() const
{
    for (const Step& step : steps) {
        if (const auto* click = std::get_if<ClickStep>(&step.action); click && !click->target)
            return true;
        if (const auto* scroll = std::get_if<ScrollStep>(&step.action); scroll && !scroll->overArea)
            return true;
    }
    return false;
}

QString Rule::description() const
{
    QString text;
    // Three openings: the event alone, the timer with a condition, or the timer alone. Without a
    // timer, `when` is used as it stands, even when empty.
    if (!every)
        text = when;
    else if (!when.isEmpty())
        text = L10n::text(QStringLiteral("{every}, if {when}"),
            { { QStringLiteral("every"), every->shown() }, { QStringLiteral("when"), when } });
    else
        text = every->shown();

    text += QStringLiteral(": ");
    if (steps.isEmpty()) {
        text += L10n::text(QStringLiteral("nothing"));
    } else {
        QStringList parts;
        for (const Step& step : steps)
            parts.append(step.description());
        text += parts.join(QStringLiteral(" · "));
    }

    const QString dash = QStringLiteral(" — ");
    std::optional<QString> conditions;
    // Requirements win over the onlyIf words here, while sentence() prefers onlyIf; a rule that
    // has both is therefore worded differently in the two texts.
    if (!requires_.isEmpty()) {
        QStringList parts;
        for (const Requirement& requirement : requires_)
            parts.append(requirement.description());
        conditions = parts.join(L10n::text(QStringLiteral(" and ")));
    } else if (onlyIf) {
        conditions = *onlyIf;
    }
    if (conditions)
        text += dash
            + L10n::text(
                QStringLiteral("only if {conditions}"), { { QStringLiteral("conditions"), *conditions } });
    if (waitsForHands)
        text += dash + L10n::text(QStringLiteral("once your keyboard and mouse are still"));
    // Only this text mentions fromFlag, so two rules that differ in nothing else have the same
    // sentence.
    if (fromFlag)
        text += dash + L10n::text(QStringLiteral("waiting: a flag changing does not start a rule yet"));
    return text;
}

QString Rule::sentence() const
{
    // The step words come from the catalogue; in English they are the sentence's own.
    const L10n::EnglishScope english;

    QString text;
    if (!every) {
        text = QStringLiteral("When ") + when + QStringLiteral(", ");
    } else {
        const QString timer = every->description();
        // The timer's wording starts in lower case, so "every 5 minutes" becomes "Every 5 minutes"
        // to open the sentence.
        text = timer.left(1).toUpper() + timer.mid(1);
        // The + binds tighter than the ?:, so `when` and the comma after it belong to the second
        // branch alone.
        text += when.isEmpty() ? QStringLiteral(", ") : QStringLiteral(", if ") + when + QStringLiteral(", ");
    }

    if (steps.isEmpty()) {
        text += QStringLiteral("do nothing");
    } else {
        QStringList parts;
        for (const Step& step : steps) {
            // The sentence is for models, so its wait is English words, not a catalogue text:
            // a translation of it would never be shown.
            if (const auto* wait = std::get_if<WaitStep>(&step.action)) {
                parts.append(wait->seconds == 1
                        ? QStringLiteral("wait 1 second")
                        : QStringLiteral("wait ") + Step::number(wait->seconds) + QStringLiteral(" seconds"));
            } else {
                parts.append(step.description());
            }
        }
        text += parts.join(QStringLiteral(", then "));
    }

    if (onlyIf) {
        text += QStringLiteral(", only if ") + *onlyIf;
    } else if (!requires_.isEmpty()) {
        QStringList parts;
        for (const Requirement& requirement : requires_)
            parts.append(requirement.sentence());
        text += QStringLiteral(", only if ") + parts.join(QStringLiteral(" and "));
    }
    if (waitsForHands)
        text += QStringLiteral(", once my keyboard and mouse are still");
    // Two waits on a five-minute timer read "Every 5 minutes, wait 2 seconds, then wait 1 second."
    return text + u'.';
}

void readJson(const JsonIn& in, Rule& out)
{
    // The key must be there even for a timed rule without a condition, which stores an empty text.
    out.when = in.required<QString>(u"when");
    out.onlyIf = in.maybe<QString>(u"onlyIf");
    out.steps = in.required<QList<Step>>(u"steps");
    out.waitsForHands = in.get(u"waitsForHands", false);
    out.requires_ = in.get(u"requires", QList<Requirement> {});
    out.fromFlag = in.get(u"fromFlag", false);
    // Its presence alone makes the rule a timed one, so an absent key must stay none and not
    // become a default range.
    out.every = in.maybe<Every>(u"every");
}

QJsonValue toJson(const Rule& value)
{
    JsonObjectOut o;
    o.put(u"when", value.when);
    o.putIf(u"onlyIf", value.onlyIf);
    o.put(u"steps", value.steps);
    o.put(u"waitsForHands", value.waitsForHands);
    o.put(u"requires", value.requires_);
    o.put(u"fromFlag", value.fromFlag);
    o.putIf(u"every", value.every);
    return o;
}

} // namespace tovanel
