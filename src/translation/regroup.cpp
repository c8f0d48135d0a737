/*
 * Builds a request that asks a model to sort a behavior's kept messages into groups again, and
 * writes the answer back into the record. `request` gathers the prompt, the model choice and the
 * list of line ids; `answered` later takes that same request with the model's text, has it parsed,
 * and turns numbers into ids through `byLine`. `applyRegroup` then changes the lines and rebuilds
 * the group list from them. Ids link the two halves, so the record may change between asking and
 * answering.
 */
#include "translation/regroup.h"

#include "base/id_hash.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "translation/lines.h"

#include <algorithm>

namespace tovanel {

namespace Regroup {

QList<ChatTurn> turns(const QString& instructions, const QList<Line>& lines)
{
    // Texts from the record are joined in as they are, never used as a pattern.
    const QString system = QStringLiteral("A model reads messages from an area of another program's window "
                                          "under these instructions:\n\n")
        + instructions
        + QStringLiteral("\n\nBelow are messages already read from it. For each, name the instruction that "
                         "decides its group, then give its group by that instruction — \"\" where the "
                         "instructions name no group for it. The picture that showed its tab is gone; judge "
                         "from its text, its writer and its language. \"was shown in\" is only a record of "
                         "where it was shown before, not a rule.\n\nAnswer with a JSON array and nothing "
                         "else: [{\"i\": 0, \"rule\": \"\", \"group\": \"\"}], one per message.");
    QString user;
    // Numbers start at 0 and follow the list's order, so number i here is position i in
    // `RegroupRequest::listed`; skipping a line would shift every later answer.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& line = lines.at(i);
        user += QString::number(i) + QStringLiteral(". ")
            + (line.name.isEmpty() ? QStringLiteral("(no writer)") : line.name) + QStringLiteral(" (")
            + line.language + QStringLiteral("): ") + line.original + QStringLiteral(" — was shown in: ")
            + line.group.value_or(QStringLiteral("(none)")) + u'\n';
    }
    return {
        ChatTurn { ChatTurn::Role::system, system, {} },
        ChatTurn { ChatTurn::Role::user, user, {} },
    };
}

double timeLimitSeconds(Thinking thinking)
{
    return thinking.refiningSeconds();
}

std::optional<RegroupRequest> request(const AppModel& model, const QUuid& behavior)
{
    const std::optional<Behavior> found = model.behavior(behavior);
    if (!found || found->kind != BehaviorKind::translation || found->record.lines.isEmpty())
        return std::nullopt;
    const Settings& settings = model.settings();
    if (!settings.behaviorsDefault)
        return std::nullopt;
    RegroupRequest request;
    request.behavior = behavior;
    request.asker
        = found->name + QStringLiteral(" (") + L10n::text(QStringLiteral("re-sorting")) + QStringLiteral(")");
    request.ref = *settings.behaviorsDefault;
    request.thinking = settings.thinking(settings.behaviorsDefault, false);
    request.timeoutSeconds = timeLimitSeconds(request.thinking);
    // The prompt and the ids below come from the same copy of the record in the same order, which
    // is what makes an answer's number resolve to the right line.
    request.turns = turns(found->instructions, found->record.lines);
    for (const Line& line : found->record.lines)
        request.listed.append(line.id);
    return request;
}

void answered(AppModel& model, const RegroupRequest& request, const QString& answer)
{
    // The bound is the number of lines listed in the request, not the record's present size, which
    // may differ by now.
    const std::optional<RegroupAnswer> parsed = parseRegroup(answer, int(request.listed.size()));
    if (!parsed)
        return;
    const RegroupByLine moves = byLine(*parsed, request.listed);
    const QString main = model.settings().mainLanguage;
    model.updateBehavior(request.behavior,
        [&moves, &main](Behavior& behavior) { applyRegroup(moves, behavior.record, main); });
}

RegroupByLine byLine(const RegroupAnswer& answer, const QList<QUuid>& listed)
{
    RegroupByLine out;
    for (auto it = answer.begin(); it != answer.end(); ++it) {
        // A number outside the list is dropped here too, so `at` cannot be reached with a bad
        // index whatever answer is passed in.
        if (it.key() >= 0 && it.key() < listed.size())
            out.insert(listed.at(it.key()), it.value());
    }
    return out;
}

} // namespace Regroup

void applyRegroup(const RegroupByLine& answer, TranslationRecord& record, const QString& main)
{
    // A stored record may repeat a group's name; its entries then count together.
    QHash<QString, int> counts;
    QStringList names;
    for (const GroupRecord& group : record.groups) {
        counts[group.name] += group.count;
        if (!names.contains(group.name))
            names.append(group.name);
    }

    // Positions stay valid through the loop below because it only edits lines in place and neither
    // adds nor removes any.
    IdHash<qsizetype> where;
    for (qsizetype i = 0; i < record.lines.size(); ++i)
        where.insert(record.lines.at(i).id, i);

    for (auto it = answer.begin(); it != answer.end(); ++it) {
        const auto found = where.constFind(it.key());
        if (found == where.constEnd())
            continue;
        Line& line = record.lines[*found];
        // Also covers a line that had no group and gets none; counting it as a move would be
        // wrong.
        if (line.group == it.value())
            continue;
        // A group without an entry in `counts` is taken to hold just this line, so it falls to 0
        // rather than -1.
        if (line.group)
            counts[*line.group] = counts.value(*line.group, 1) - 1;
        if (it.value())
            counts[*it.value()] = counts.value(*it.value(), 0) + 1;
        line.group = it.value();
    }

    // Runs after the moves, so it picks up groups the answer introduced as well as any a line
    // already named without a group record.
    for (const Line& line : record.lines) {
        if (line.group && !names.contains(*line.group))
            names.append(*line.group);
    }

    QList<GroupRecord> groups;
    for (const QString& name : names) {
        GroupRecord group;
        group.name = name;
        int lines = 0;
        for (const Line& line : record.lines) {
            // A line without a group differs from every name and is passed over here.
            if (line.group != name)
                continue;
            ++lines;
            // The main language is never listed for a group, and the check below keeps each other
            // language once, in order of first appearance.
            if (!Lines::sameLanguage(line.language, main)) {
                const bool known = std::any_of(
                    group.languages.begin(), group.languages.end(), [&line](const QString& language) {
                        return Lines::sameLanguage(language, line.language);
                    });
                if (!known)
                    group.languages.append(line.language);
            }
        }
        // A group that no line names any more disappears, even if its count is still above zero.
        if (lines == 0)
            continue;
        // A count may exceed the lines still kept: with 50 counted, 40 kept and 3 moved out, 47
        // stays although 37 lines remain. If the stored count was too low, say 1 for 3 lines, the
        // 3 wins.
        group.count = std::max(lines, counts.value(name, 0));
        groups.append(group);
    }
    record.groups = groups;
}

} // namespace tovanel
