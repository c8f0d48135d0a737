/*
 * Finds {{…}} references in free text, and compares, checks, completes and rewrites them. The
 * forward scan in all() is the base: distinct(), own(), problems() and renamed() work on its
 * result and never look for braces themselves. Completion takes another path, as its reference is
 * still unclosed: typing() walks backwards from the caret, and the parts it finds have the shape
 * offered() takes as `before`. Names are matched in folded form throughout, so case and separators
 * don't matter. Nothing is kept between calls.
 */
#include "text/references.h"

#include "text/l10n.h"
#include "text/names.h"
#include "text/white_space.h"

#include <QHashFunctions>
#include <QSet>

#include <algorithm>
#include <optional>

namespace tovanel {

namespace {

const QString openBraces = QStringLiteral("{{");
const QString closeBraces = QStringLiteral("}}");

// A list of candidates in which no two are the same name; the first spelling stays.
class Candidates {
public:
    void add(const QString& name)
    {
        // Names with no letters or digits all fold to the empty string, so at most one of them
        // gets into the list.
        const QString folded = Names::folded(name);
        if (seen_.contains(folded))
            return;
        seen_.insert(folded);
        list_.append(name);
    }
    void add(const QStringList& names)
    {
        for (const QString& name : names)
            add(name);
    }
    QStringList list() const { return list_; }

private:
    QSet<QString> seen_;
    QStringList list_;
};

} // namespace

// "{{Chat-Reader}}.{{Done}}" gives "chat reader.done". Folding drops punctuation, so a dot typed
// inside a name can't pass for the dot between parts.
QString FlagRef::key() const
{
    QStringList folded;
    folded.reserve(parts.size());
    for (const QString& part : parts)
        folded.append(Names::folded(part));
    return folded.join(u'.');
}

QString FlagRef::flag() const
{
    return parts.isEmpty() ? QString() : parts.last();
}

std::optional<FlagRead> FlagRef::read() const
{
    // A one-part reference gives nothing, since it names no behavior to read from. Parts are
    // normalised but not checked, so a part of punctuation alone comes out as an empty name.
    if (parts.size() == 2)
        return FlagRead { std::nullopt, Names::normal(parts.at(0)), Names::normal(parts.at(1)), false };
    if (parts.size() == 3)
        return FlagRead { Names::normal(parts.at(0)), Names::normal(parts.at(1)), Names::normal(parts.at(2)),
            false };
    return std::nullopt;
}

// The parts go in as they stand, neither normalised nor trimmed: "A" and "x" give "{{A}}.{{x}}".
QString FlagRef::write(const QStringList& parts)
{
    QStringList wrapped;
    wrapped.reserve(parts.size());
    for (const QString& part : parts)
        wrapped.append(openBraces + part + closeBraces);
    return wrapped.join(u'.');
}

// Must rest on the same key as operator==, or equal references would land in different buckets of
// a hash; where a reference stands and how it is spelled don't count.
size_t qHash(const FlagRef& ref, size_t seed) noexcept
{
    return qHash(ref.key(), seed);
}

namespace References {

QList<FlagRef> all(const QString& text)
{
    // In "{{a}}.{{b}} {{c}}" the first reference closes its part at 3, sees ".{{" at 5, goes on
    // from 6 and ends at 11; the search resumes there and finds the second at [12, 17).
    QList<FlagRef> found;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(openBraces, from);
        if (open < 0)
            break;
        QStringList parts;
        qsizetype end = open;
        qsizetype partStart = open;
        // Where the next reference can begin when this one holds none. Every opening that a
        // failed one passes over would fail the same way, and trying each anew would take time
        // quadratic in the text: an opening without a close leaves no close for any later one,
        // and one whose inside opens again can only be followed from that last inner opening on
        // (one back, as "{{{" holds two openings).
        std::optional<qsizetype> next = open + 2;
        while (true) {
            // Searching from behind the opening braces lets "{{}}" count as a reference with one
            // empty part, which problems() then reports.
            const qsizetype close = text.indexOf(closeBraces, partStart + 2);
            if (close < 0) {
                next.reset();
                break;
            }
            const QStringView inside = QStringView(text).mid(partStart + 2, close - partStart - 2);
            if (const qsizetype inner = inside.lastIndexOf(openBraces); inner >= 0) {
                // In "{{x {{a}}" the inside is "x {{a" with an inner opening at 2, so the search
                // resumes at 3 and finds "{{a}}" at 4. The lower bound of open + 2 keeps the scan
                // moving forward.
                next = std::max(open + 2, partStart + 2 + inner - 1);
                break;
            }
            // Blanks of any script and tabs go; line breaks stay, so a part never silently swallows one.
            parts.append(trimmedSpaces(inside));
            end = close + 2;
            // The dot must touch both pairs of braces; with a blank beside it, two separate
            // references result.
            if (QStringView(text).mid(end).startsWith(u".{{")) {
                partStart = end + 1;
                continue;
            }
            break;
        }
        // A later part that fails doesn't undo the earlier ones: "{{a}}.{{b" still yields "{{a}}",
        // and `next` is then ignored in favour of `end`.
        if (parts.isEmpty()) {
            if (!next)
                break;
            from = *next;
            continue;
        }
        found.append(FlagRef { parts, text.mid(open, end - open), TextRange { open, end } });
        from = end;
    }
    return found;
}

QList<FlagRef> distinct(const QString& text)
{
    QList<FlagRef> kept;
    QSet<QString> keys;
    for (const FlagRef& ref : all(text)) {
        const QString key = ref.key();
        if (keys.contains(key))
            continue;
        keys.insert(key);
        kept.append(ref);
    }
    return kept;
}

QStringList own(const QString& text)
{
    QStringList flags;
    QSet<QString> seen;
    for (const FlagRef& ref : all(text)) {
        if (ref.parts.size() != 1)
            continue;
        const QString name = Names::normal(ref.parts.first());
        // Lower-casing the normal form equals folding it, so "{{Done}} {{done!}}" gives the single
        // flag "Done", in its first spelling.
        if (name.isEmpty() || seen.contains(name.toLower()))
            continue;
        seen.insert(name.toLower());
        flags.append(name);
    }
    return flags;
}

QStringList problems(const QString& text, const QString& me, const QString& project)
{
    QStringList shown;
    for (const FlagRef& ref : distinct(text)) {
        const L10n::Values values { { QStringLiteral("reference"), ref.written } };
        bool emptyName = false;
        for (const QString& part : ref.parts)
            emptyName = emptyName || Names::normal(part).isEmpty();
        const qsizetype count = ref.parts.size();
        // One text per reference at most, the empty name coming first. That order also means an
        // empty `me` or `project` matches nothing below.
        if (emptyName) {
            shown.append(L10n::text(QStringLiteral("{reference} has an empty name."), values));
        } else if (count > 3) {
            // The behavior's name is the last part but one: index 0 of two parts, index 1 of
            // three, where index 0 must also be this project.
            shown.append(L10n::text(QStringLiteral("{reference} has more names than a flag has: a flag, a "
                                                   "behavior's, or a project's behavior's."),
                values));
        } else if ((count == 2 || count == 3) && Names::same(ref.parts.at(count - 2), me)
            && (count == 2 || Names::same(ref.parts.at(0), project))) {
            L10n::Values withExample = values;
            // Passed as a value because braces in the template itself mark placeholders.
            withExample.insert(QStringLiteral("example"), QStringLiteral("{{flag}}"));
            shown.append(L10n::text(
                QStringLiteral(
                    "{reference} names this behavior: its own flags are written as one name, {example}."),
                withExample));
        }
    }
    return shown;
}

std::optional<TypedReference> typing(const QString& text, qsizetype caret)
{
    caret = std::clamp<qsizetype>(caret, 0, text.size());
    const QStringView upToCaret = QStringView(text).left(caret);
    const qsizetype open = upToCaret.lastIndexOf(openBraces);
    if (open < 0)
        return std::nullopt;
    // A closing brace or a line break between the opening and the caret means that no part is
    // being typed there.
    for (const QChar c : upToCaret.mid(open + 2)) {
        if (c == u'}' || isLineBreak(c.unicode()))
            return std::nullopt;
    }
    TypedReference typed { {}, open + 2 };
    qsizetype p = open;
    // For "{{Chat}}.{{Do" with the caret at 13, the opening is at 9 and the part starts at 11; the
    // text before 9 ends in "}}.", so "Chat" is put in front and the walk ends at 0. Names stay
    // untrimmed here, which the folded comparison in offered() tolerates.
    while (QStringView(text).left(p).endsWith(u"}}.")) {
        const QStringView before = QStringView(text).left(p - 3);
        const qsizetype previous = before.lastIndexOf(openBraces);
        if (previous < 0)
            break;
        const QStringView name = before.mid(previous + 2);
        if (name.contains(u'}') || name.contains(u'{'))
            break;
        typed.before.prepend(name.toString());
        p = previous;
    }
    return typed;
}

QStringList offered(const QStringList& before, const QStringList& ownFlags,
    const std::optional<NamedProject>& project, const QList<NamedProject>& projects,
    const std::optional<QUuid>& me, const std::function<QStringList(const NamedBehavior&)>& published)
{
    // Without `me` no behavior is held back, and without `project` no project counts as the own
    // one.
    const auto isMe = [&](const NamedBehavior& behavior) { return me && behavior.id == *me; };
    const auto isOwnProject = [&](const NamedProject& other) { return project && other.id == project->id; };
    Candidates candidates;

    if (before.isEmpty()) {
        candidates.add(ownFlags);
        if (project) {
            for (const NamedBehavior& behavior : project->behaviors) {
                if (!isMe(behavior))
                    candidates.add(behavior.name);
            }
        }
        for (const NamedProject& other : projects) {
            if (!isOwnProject(other))
                candidates.add(other.name);
        }
    } else if (before.size() == 1) {
        // One name before the caret can be a behavior of this project or another project, so both
        // are tried and their candidates joined: flags for the first, behavior names for the
        // second.
        if (project) {
            for (const NamedBehavior& behavior : project->behaviors) {
                if (!isMe(behavior) && Names::same(behavior.name, before.first())) {
                    candidates.add(published(behavior));
                    break;
                }
            }
        }
        for (const NamedProject& other : projects) {
            if (!isOwnProject(other) && Names::same(other.name, before.first())) {
                for (const NamedBehavior& behavior : other.behaviors)
                    candidates.add(behavior.name);
                break;
            }
        }
    } else if (before.size() == 2) {
        for (const NamedProject& other : projects) {
            if (!Names::same(other.name, before.at(0)))
                continue;
            for (const NamedBehavior& behavior : other.behaviors) {
                if (!isMe(behavior) && Names::same(behavior.name, before.at(1))) {
                    candidates.add(published(behavior));
                    break;
                }
            }
            // The first project of that name decides, even if it has no such behavior. More than
            // two names before the caret offer nothing.
            break;
        }
    }
    return candidates.list();
}

QString renamed(const QString& text, const std::optional<NameChange>& behavior, const QString& project,
    const std::optional<NameChange>& projectRename, bool inProject)
{
    QString out = text;
    const QList<FlagRef> refs = all(text);
    // Back to front, so that a replacement of another length leaves the ranges still to be handled
    // valid. Renaming A to Beta in "{{A}}.{{x}} {{A}}.{{y}}" changes [12, 23) first, and [0, 11)
    // still fits.
    for (auto ref = refs.crbegin(); ref != refs.crend(); ++ref) {
        QStringList parts = ref->parts;
        if (behavior) {
            if (parts.size() == 2 && inProject && Names::same(parts.at(0), behavior->from))
                parts[0] = behavior->to;
            else if (parts.size() == 3 && Names::same(parts.at(0), project)
                && Names::same(parts.at(1), behavior->from))
                parts[1] = behavior->to;
        }
        // Comes after the behavior's rename, which compares the first part with `project` and so
        // needs it as written.
        if (projectRename && parts.size() == 3 && Names::same(parts.at(0), projectRename->from))
            parts[0] = projectRename->to;
        // Untouched references keep their exact spelling; a changed one is written anew, which
        // also drops blanks inside its braces.
        if (parts != ref->parts)
            out.replace(ref->range.start, ref->range.end - ref->range.start, FlagRef::write(parts));
    }
    return out;
}

} // namespace References

} // namespace tovanel
