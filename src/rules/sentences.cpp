/*
 * Builds the request that asks a model to split a behavior's instructions into descriptions,
 * records, rules and unplaced lines, and holds the settings it runs with. The system turn joins
 * three texts in a set order: the fixed rules, a passage on the behavior's own flags when it
 * records some, and the answer format with a sample. The user turn carries the instructions
 * unchanged. compile() looks up the keys these texts ask for, so the wording here and the reading
 * there must change together. shown() works from the finished form instead, putting its sentences
 * back in place of the instructions.
 */
#include "rules/sentences.h"

#include "text/references.h"

#include <QStringList>

namespace tovanel::Sentences {

namespace {

// What the model is asked for, whatever the instructions hold.
const QString& fixedText()
{
    // compile() finds the rule keys "every", "when", "only_if", "requires", "from_flag", "hands"
    // and "steps" by exactly these names; one renamed only here would read as absent from the
    // answer. The step verbs listed are ones Step::parse knows.
    static const QString text = QStringLiteral(
        "Tovanel watches an area of another program's window, finds the objects in it and acts on them "
        "with the mouse and keyboard, as the user taught it. You turn the user's instructions into parts. "
        "Use only what the user's words say: never add a step, an object or a condition, and never look "
        "for one anywhere but in the instructions."
        "\n\n"
        "Flags are named only in double braces. {{name}} alone is this behavior's own flag, which it "
        "records. {{behavior}}.{{flag}} and {{project}}.{{behavior}}.{{flag}} are flags of other "
        "behaviors, which it reads. Always write a reference exactly as the user wrote it, braces and "
        "all. Words without braces never name a flag."
        "\n\n"
        "A rule says what to do when something is seen, or every so often. Each rule gives these keys, "
        "in this order:"
        "\n- \"every\": for a rule on a timer (\"every 5 minutes\", \"every 30 to 60 seconds\"), its time "
        "in seconds as {\"min\": 30, \"max\": 60}, the same number twice for one time; null for a rule "
        "started by something seen."
        "\n- \"when\": what is seen, in the user's words, in the form \"<the thing> appears\"; for a rule "
        "on a timer, what must be showing at its time, as \"<the thing> is showing\", or \"\" when it "
        "names nothing to see."
        "\n- \"only_if\": a condition on anything other than what is seen, in the user's words, or \"\"."
        "\n- \"requires\": each condition on a flag in braces, as {\"ref\": the reference exactly as "
        "written, \"test\": one of \"yes\", \"no\", \"there\", \"not there\", \"above\", \"below\", "
        "\"value\": the number for above and below, else 0}. \"there\" means the flag has a value, or is "
        "a list with anything in it; \"above\" and \"below\" compare a number, or how many things a list "
        "holds; text is never compared. A condition on another behavior's flag said in words without "
        "braces still goes here, with \"ref\" \"\". [] when there is none."
        "\n- \"from_flag\": true only when the user said to start this rule from a flag changing rather "
        "than from something seen; otherwise false."
        "\n- \"hands\": true only when the user said to wait until they are not using the keyboard or "
        "mouse, for this rule or for every action; otherwise false."
        "\n- \"steps\": what to do, in order, each beginning with one of: click, right-click, "
        "double-click, press, type, scroll up, scroll down, wait. \"click it\" clicks the thing seen; "
        "keys are written exactly as the user wrote them (\"press Ctrl+F\", \"press 1\"); a wait is in "
        "seconds (\"wait 0.5 s\"); a step said as a description is that step; [] when it does nothing."
        "\n\n"
        "Everything else the instructions say (what a thing is or looks like, what something on the "
        "screen means, how a flag it reads is used) goes in \"descriptions\", one sentence each, in the "
        "user's words, with every reference in it exactly as written.");
    return text;
}

const QString& closingText()
{
    // Starts with its own blank line, so it follows either the fixed text or the own-flags
    // passage. The sample is a complete JSON object whose one rule shows all seven rule keys, so a
    // key added to the rules needs a place here too.
    static const QString text = QStringLiteral(
        "\n\nA line that cannot be carried into a rule or a description goes in \"unplaced\", exactly as "
        "written."
        "\n\nAnswer with one JSON object and nothing else: "
        "{\"descriptions\": [\"An enemy is a red triangle.\"], \"records\": [{\"flag\": \"health\", "
        "\"kind\": \"number\", \"records\": \"the health bar's percent\"}], \"rules\": [{\"every\": null, "
        "\"when\": \"an enemy appears\", \"only_if\": \"\", \"requires\": [{\"ref\": "
        "\"{{Scanner}}.{{enemies}}\", \"test\": \"above\", \"value\": 3}], \"from_flag\": false, "
        "\"hands\": false, \"steps\": [\"click it\", \"press 1\"]}], \"unplaced\": []}");
    return text;
}

// The behavior's own flags, spelled as first written, and what to say of each; nothing when it
// records none.
QString ownFlagsText(const QString& instructions)
{
    const QStringList own = References::own(instructions);
    // An empty text drops the passage from the prompt, and the texts before and after it still
    // join cleanly.
    if (own.isEmpty())
        return {};
    QStringList written;
    // The names come without braces, so they are put back to match how the prompt writes
    // references: health and ammo are listed as {{health}}, {{ammo}}.
    for (const QString& name : own)
        written.append(QStringLiteral("{{") + name + QStringLiteral("}}"));
    return QStringLiteral("\n\nThe flags this behavior records: ") + written.join(QStringLiteral(", "))
        + QStringLiteral(
            ". For each of them, give an entry in \"records\": {\"flag\": its name, \"kind\": \"yes/no\", "
            "\"number\", \"text\" or \"list\" (what one value of it is, from what the user says it "
            "records), \"records\": what it records and how to tell each value, in the user's words, "
            "with every value they gave}.");
}

} // namespace

QList<ChatTurn> turns(const QString& instructions)
{
    ChatTurn system;
    system.role = ChatTurn::Role::system;
    system.text = fixedText() + ownFlagsText(instructions) + closingText();
    ChatTurn user;
    user.role = ChatTurn::Role::user;
    user.text = instructions;
    return { system, user };
}

Compiled shown(const Compiled& compiled)
{
    QStringList lines;
    // The sentences are one text with its own line breaks and so count as one entry, while each
    // unplaced line is an entry. "A.\nB." with the unplaced line "C" gives "A.\nB.\nC".
    for (const QString& line : QStringList { compiled.sentences } + compiled.unplaced) {
        if (!line.isEmpty())
            lines.append(line);
    }
    // Only the source is replaced. Rules, reads and the other parts stay as they were compiled
    // from the earlier source.
    Compiled copy = compiled;
    copy.source = lines.join(u'\n');
    return copy;
}

double timeLimitSeconds(Thinking thinking)
{
    return thinking.refiningSeconds();
}

std::optional<double> temperature(Thinking thinking)
{
    // Both levels count as not thinking. The empty result below means that no temperature is set,
    // which differs from 0.
    if (thinking == Thinking::none || thinking == Thinking::off)
        return 0.0;
    return std::nullopt;
}

} // namespace tovanel::Sentences
