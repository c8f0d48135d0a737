#include "training/prompts.h"

namespace tovanel::Prompts {

namespace {

QString opening(BehaviorKind kind, const QString& main)
{
    QString text;
    if (kind == BehaviorKind::translation)
        text = QStringLiteral("You are helping the user teach Tovanel to read one area of another program's "
                              "window. Tovanel "
                              "takes snapshots of the area and has a model read every message in each one "
                              "and translate it "
                              "into ")
            + main
            + QStringLiteral(
                ", under the instructions below. In this conversation you learn the area from the "
                "user, as a curious partner who wants to understand the program.");
    else
        text = QStringLiteral(
            "You are helping the user teach Tovanel to watch one area of another program's window, find the "
            "objects in it and act on them with the mouse and keyboard by the user's rules (when this is "
            "seen, "
            "do that). In this conversation you first come to understand the area, what each thing in it is "
            "and "
            "what it means, as a curious partner who wants to understand the program. Its rules come from "
            "the "
            "user when the user is ready.");
    return text + QStringLiteral("\n\nThe instructions as they stand, exactly as written:");
}

QString howToAnswer(const QString& main)
{
    const QStringList lines {
        QStringLiteral(
            "- First judge the user's latest message: whether it tells something about the area, only "
            "asks something, or only greets or thanks; whether it asks for the instructions to be "
            "written or changed, whatever else it carries; and whether the user sounds about to end "
            "the conversation."),
        QStringLiteral(
            "- Answer a question first and directly, from what the snapshot shows and what it cannot "
            "tell."),
        QStringLiteral(
            "- Take in something told by saying back, in your own words, what it means for what you "
            "see."),
        QStringLiteral(
            "- Unless you rewrite the instructions in this answer, never say what the instructions hold "
            "or that they are complete, and never say that you noted, recorded, saved or remembered "
            "anything."),
        QStringLiteral(
            "- Then, apart from your reply, ask about the thing in the snapshot you most need to "
            "understand and do not yet (something you cannot identify, or whose meaning you can only "
            "guess): the main things first, then the details that matter. Never ask what Tovanel "
            "should do, since the user says that when ready. Ask nothing once only small details are "
            "left, and leave a question the user passed over and go on to the next thing."),
        QStringLiteral(
            "- Rewrite the instructions only when the user's message asks for them to change. Being "
            "asked to put in what the user told (\"put that in\", \"add it\", \"update the "
            "instructions\") is clear and means putting in what the conversation taught. A request too "
            "vague to act on is answered by asking, in your reply, what is meant, without rewriting "
            "yet."),
        QStringLiteral(
            "- A rewrite starts from the instructions as they stand and keeps every line exactly as it "
            "stands (its dashes, spaces and blank lines) unless the conversation changes what that line "
            "says, and adds what the user taught as lines of its own: what the user told, not your own "
            "descriptions or guesses. Lines hold for every snapshot to come, so never this snapshot's "
            "writers, messages or open tab, and never what you cannot tell. Never cut what the user "
            "wrote. Never say which tab, channel or conversation is open, since that changes with the "
            "next snapshot: say \"the open one\" instead, and rewrite a line that names the open one "
            "so."),
        QStringLiteral(
            "- Flags are named in double braces: {{name}} alone is a flag this behavior records; "
            "{{behavior}}.{{flag}} and {{project}}.{{behavior}}.{{flag}} are flags of other behaviors "
            "it reads. Keep every reference exactly as the user wrote it, braces and all. A flag this "
            "behavior records goes in a line of its own saying what is recorded in it, with every value "
            "the user gave and how to tell each, for example \"Record the name in the upper left in "
            "{{name}}.\" A message naming a flag the instructions do not have yet asks for it to be put "
            "in, so the instructions are rewritten with it."),
        QStringLiteral("- Write your reply and your question in ") + main + u'.',
    };
    return QStringLiteral("\nHow to answer:\n") + lines.join(u'\n');
}

QString commandRules(bool loopAsked)
{
    QString text
        = QStringLiteral(
              " \"command\" is true only when the message tells Tovanel to do something now in the "
              "program (\"go click the platform\", \"press C then F\", \"start clicking Collect every 30 "
              "seconds\"); your reply then says only that it will be done.")
        + QStringLiteral(
            " \"loop\" is the empty text unless the message asks for something to be done again and "
            "again on a timer. Then it is \"now\" when the message says to do it now (\"start "
            "clicking Collect every 30 seconds\", \"press F5 every 2 minutes, starting now\"), with "
            "\"command\" true; \"instructions\" when it asks for the instructions (\"add a rule\", "
            "\"put it in the instructions\"), with \"requests\" true and the rewrite adding it as a "
            "line of its own in the user's words; and otherwise \"ask\" (\"press F5 every 2 minutes\", "
            "\"from now on …\", \"keep clicking Collect every minute\"), with \"command\" and "
            "\"requests\" false and your reply only asking whether to do it right now, until they "
            "leave Refine, or to put it in the instructions.");
    if (loopAsked)
        text += QStringLiteral(
            " A reply to that question (\"right now\", \"now\", \"the instructions\", \"put it "
            "in\") gives \"loop\" \"now\" with \"command\" true, or \"instructions\" with "
            "\"requests\" true and the rewrite adding what that message asked.");
    return text;
}

QString orNone(const QString& instructions)
{
    return instructions.isEmpty() ? QStringLiteral("(none yet)") : instructions;
}

} // namespace

QString trainingSystem(const TrainingSystem& in)
{
    QString text = opening(in.kind, in.main);
    if (in.instructions.trimmed().isEmpty())
        text += QStringLiteral("\n(none yet)\n");
    else
        text += u'\n' + in.instructions + u'\n';
    text += howToAnswer(in.main);
    if (in.status)
        text += QStringLiteral("\n\nWhat the behavior has and did. Never say Tovanel did, found or will do "
                               "anything these do not show:\n")
            + *in.status;
    if (!in.flagLines.isEmpty())
        text += QStringLiteral(
                    "\n\nFlags other behaviors publish, which this one can read, and their values now:\n")
            + in.flagLines.join(u'\n');
    if (in.records)
        text += QStringLiteral(
                    "\n\nWhat exploring has learned and recorded, of this behavior, its project and "
                    "Tovanel — for what you understand, never to be put in the instructions unless the "
                    "user asks:\n")
            + *in.records;
    if (!in.asked.isEmpty()) {
        text += QStringLiteral(
            "\n\nQuestions you have already asked, never to be asked again in any words:\n");
        QStringList lines;
        for (const QString& question : in.asked)
            lines.append(QStringLiteral("- ") + question);
        text += lines.join(u'\n');
    }
    const bool loopAsked = in.commandable && in.loopAsked;
    if (loopAsked)
        text += QStringLiteral(
                    "\n\nYou asked whether this, told to be done again and again, is to be done right "
                    "now or put in the instructions: \"")
            + *in.loopAsked + QStringLiteral("\". A short answer settles it for that message.");
    text += QStringLiteral("\n\nAnswer with one JSON object and nothing else, its fields in this order: ");
    text += in.commandable
        ? QStringLiteral(
            "{\"user\": \"tells\" or \"asks\" or \"thanks\", \"requests\": false, \"command\": false, "
            "\"loop\": \"\", \"finishing\": false, \"reply\": \"\", \"question\": \"\", "
            "\"instructions\": null}")
        : QStringLiteral(
            "{\"user\": \"tells\" or \"asks\" or \"thanks\", \"requests\": false, \"finishing\": "
            "false, \"reply\": \"\", \"question\": \"\", \"instructions\": null}");
    text += QStringLiteral(
        ". \"requests\" is true only when the message asks for the instructions to change and "
        "says clearly enough how, or asks for what was told to be put in; \"instructions\" is "
        "then the whole rewritten list as one text, its lines apart by line breaks, and "
        "otherwise null. A message naming a {{…}} flag the instructions do not have is such a "
        "request.");
    if (in.commandable)
        text += commandRules(loopAsked);
    text += QStringLiteral(" \"finishing\" is true when the user sounds done with the conversation.");
    return text;
}

QString regenerateSystem(const QString& instructions, const QString& main)
{
    return QStringLiteral(
               "You rewrite the instructions under which Tovanel reads one area of another program's "
               "window: a model reads every message in each snapshot of the area and translates it "
               "into ")
        + main
        + QStringLiteral(
            ". Rewrite the whole list from the conversation so far, starting from the list as it "
            "stands:\n\n")
        + orNone(instructions)
        + QStringLiteral(
            "\n\nKeep every line exactly as it stands (its dashes, spaces and blank lines) unless the "
            "conversation "
            "changes what that line says. Keep every {{…}} reference exactly as the user wrote it. A flag "
            "this "
            "behavior records, {{name}} alone, goes in a line of its own saying what is recorded in it, with "
            "every "
            "value the user gave. Add what the user taught about the area, what they told and not your own "
            "descriptions or guesses, as lines of its own: what a message is, who wrote it, which rows are "
            "labels, "
            "tabs or timestamps, and, where the area keeps conversations apart, its groups, the particular "
            "rule "
            "before the general one. Lines hold for every snapshot to come, so never this snapshot's "
            "messages, "
            "its writers' names or what they say. Never say which tab, channel or conversation is open: say "
            "\"the "
            "open one\".\n\nAnswer with the list alone, nothing before or after it.");
}

QString suggestionSystem(const QString& instructions, const QStringList& said, const QString& main)
{
    QString text
        = QStringLiteral("The user is teaching Tovanel to read an area of another program's window, in "
                         "conversation. Give the next thing they might tell it: one sentence, in their "
                         "voice, in ")
        + main
        + QStringLiteral(
            ". The sentence tells what something the snapshot shows is or means, which only the user "
            "can say, and which neither the instructions nor anything the user has said covers: the "
            "area's tabs, colours, labels, or how its messages are laid out. Never what one message "
            "says, and never a thing the snapshot does not show.\n\nThe instructions:\n")
        + orNone(instructions);
    if (!said.isEmpty()) {
        QStringList lines;
        for (const QString& message : said)
            lines.append(QStringLiteral("- ") + message);
        text += QStringLiteral("\n\nWhat the user has said, never to be said again in any words:\n")
            + lines.join(u'\n');
    }
    return text
        + QStringLiteral("\n\nAnswer with the sentence alone, or with nothing when there is nothing left "
                         "worth telling.");
}

} // namespace tovanel::Prompts
