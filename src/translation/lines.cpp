#include "translation/lines.h"

#include "base/id_hash.h"
#include "text/names.h"
#include "text/white_space.h"
#include "translation/likeness.h"

#include <QChar>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace tovanel::Lines {

namespace {

bool containsLanguage(const QStringList& languages, const QString& language)
{
    return std::any_of(languages.begin(), languages.end(),
        [&language](const QString& known) { return sameLanguage(known, language); });
}

// Shorter texts than half the longer one count as not alike at all.
constexpr double lengthsFloor = 0.5;

double similarityOf(const QList<char32_t>& x, const QList<char32_t>& y)
{
    if (x.isEmpty() && y.isEmpty())
        return 1.0;
    if (x.isEmpty() || y.isEmpty())
        return 0.0;
    if (x == y)
        return 1.0;
    const qsizetype m = std::max(x.size(), y.size());
    const double lengths = 1.0 - double(std::abs(x.size() - y.size())) / double(m);
    if (lengths < lengthsFloor)
        return 0.0;
    // Two rows of the edit distance table are enough; plain arrays keep this hot loop cheap.
    const char32_t* a = x.constData();
    const char32_t* b = y.constData();
    const qsizetype columns = y.size();
    std::vector<qsizetype> previous(std::size_t(columns + 1));
    std::vector<qsizetype> current(std::size_t(columns + 1));
    for (qsizetype j = 0; j <= columns; ++j)
        previous[std::size_t(j)] = j;
    for (qsizetype i = 1; i <= x.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= columns; ++j) {
            const std::size_t at = std::size_t(j);
            const qsizetype replace = previous[at - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[at] = std::min({ previous[at] + 1, current[at - 1] + 1, replace });
        }
        std::swap(previous, current);
    }
    return 1.0 - double(previous[std::size_t(columns)]) / double(m);
}

// Exactly whether similarityOf(x, y) >= bar, without the full edit distance: it stops as soon as
// the bar is out of reach.
bool atLeast(const Likeness::Text& x, const Likeness::Text& y, double bar)
{
    const QList<char32_t>& a = x.scalars();
    const QList<char32_t>& b = y.scalars();
    if (a.isEmpty() && b.isEmpty())
        return 1.0 >= bar;
    if (a.isEmpty() || b.isEmpty())
        return 0.0 >= bar;
    if (a == b)
        return 1.0 >= bar;
    const qsizetype m = std::max(a.size(), b.size());
    if (1.0 - double(std::abs(a.size() - b.size())) / double(m) < lengthsFloor)
        return 0.0 >= bar;
    return Likeness::reaches(x, y, bar);
}

} // namespace

// Pairs of texts shorter than this are compared in a few dozen steps, less than keeping their
// answer would cost.
constexpr qsizetype pairsKeptFrom = 64;
// At most this many pairs' answers are kept (about 3 MB): a record of many long lines read again
// as a whole still stays within bounds, and pairs past it are simply compared again.
constexpr qsizetype mostPairsKept = qsizetype(1) << 16;

struct KeptForms::Known {
    // The text the form was made from; implicitly shared with the line's own.
    QString original;
    std::shared_ptr<const Likeness::Text> form;
    quint64 serial = 0;
};

struct KeptForms::State {
    IdHash<Known> known;
    // Keyed by the newer form's serial, then the older's.
    QHash<std::pair<quint64, quint64>, bool> alike;
    quint64 nextSerial = 0;
    // Whether a form went since the pairs were last swept.
    bool formsWent = false;
};

KeptForms::KeptForms()
    : state_(std::make_unique<State>())
{
}

KeptForms::~KeptForms() = default;
KeptForms::KeptForms(KeptForms&&) noexcept = default;
KeptForms& KeptForms::operator=(KeptForms&&) noexcept = default;

KeptForms::Form KeptForms::of(const Line& line)
{
    Known& known = state_->known[line.id];
    if (!known.form || known.original != line.original) {
        state_->formsWent = state_->formsWent || known.form;
        known.original = line.original;
        known.form = std::make_shared<const Likeness::Text>(normal(line.original));
        known.serial = ++state_->nextSerial;
    }
    return { known.form.get(), known.serial };
}

KeptForms::Form KeptForms::remember(const Line& line, QList<char32_t> scalars)
{
    Known& known = state_->known[line.id];
    state_->formsWent = state_->formsWent || known.form;
    known.original = line.original;
    known.form = std::make_shared<const Likeness::Text>(std::move(scalars));
    known.serial = ++state_->nextSerial;
    return { known.form.get(), known.serial };
}

bool KeptForms::alike(const Form& newer, const Form& older)
{
    const qsizetype shorter = std::min(newer.text->scalars().size(), older.text->scalars().size());
    if (shorter < pairsKeptFrom)
        return atLeast(*newer.text, *older.text, sameMessage);
    const std::pair<quint64, quint64> pair { newer.serial, older.serial };
    const auto kept = state_->alike.constFind(pair);
    if (kept != state_->alike.cend())
        return *kept;
    const bool answer = atLeast(*newer.text, *older.text, sameMessage);
    if (state_->alike.size() < mostPairsKept)
        state_->alike.insert(pair, answer);
    return answer;
}

void KeptForms::keepOnly(const QList<Line>& lines)
{
    IdSet ids;
    ids.reserve(lines.size());
    for (const Line& line : lines)
        ids.insert(line.id);
    const qsizetype before = state_->known.size();
    state_->known.removeIf([&ids](const auto& entry) { return !ids.contains(entry.key()); });
    if (state_->known.size() == before && !state_->formsWent)
        return;
    state_->formsWent = false;
    if (state_->alike.isEmpty())
        return;
    QSet<quint64> serials;
    serials.reserve(state_->known.size());
    for (const Known& known : std::as_const(state_->known))
        serials.insert(known.serial);
    state_->alike.removeIf([&serials](const auto& entry) {
        return !serials.contains(entry.key().first) || !serials.contains(entry.key().second);
    });
}

qsizetype KeptForms::size() const
{
    return state_->known.size();
}

qsizetype KeptForms::pairsKept() const
{
    return state_->alike.size();
}

bool sameLanguage(const QString& a, const QString& b)
{
    return Names::same(a, b);
}

QString clean(const QString& text, const QString& name)
{
    // \d and \s as Unicode knows them, not only their ASCII members.
    static const QRegularExpression time(
        QStringLiteral("^[\\[\\(]?\\d{1,2}:\\d{2}(:\\d{2})?\\s*([AaPp][Mm])?[\\]\\)]?\\s*"),
        QRegularExpression::UseUnicodePropertiesOption);
    QString t = text.trimmed();
    const QRegularExpressionMatch match = time.match(t);
    if (match.hasMatch())
        t.remove(0, match.capturedLength());
    if (name.isEmpty())
        return t;
    const QString prefixes[] = {
        name + u':',
        u'[' + name + u']',
        u'<' + name + u'>',
        name + QStringLiteral(" :"),
    };
    for (const QString& prefix : prefixes) {
        if (t.startsWith(prefix))
            return trimmedSpaces(QStringView(t).sliced(prefix.size()));
    }
    return t;
}

LanguageChoice oneLanguage(const QString& text, const QString& main)
{
    static const QRegularExpression separators(QStringLiteral("[,/&+;]| and "));
    const QString t = trimmedSpaces(text);
    QString s = t;
    const qsizetype open = t.indexOf(u'(');
    const qsizetype close = t.lastIndexOf(u')');
    if (open >= 0 && close > open)
        s = t.sliced(open + 1, close - open - 1);
    QStringList kept;
    for (const QString& piece : s.split(separators, Qt::SkipEmptyParts)) {
        const QString trimmed = trimmedSpaces(piece);
        if (!trimmed.isEmpty() && trimmed.compare(QStringLiteral("mixed"), Qt::CaseInsensitive) != 0)
            kept.append(trimmed);
    }
    if (kept.isEmpty())
        return { t.isEmpty() ? main : t, {} };
    if (kept.size() == 1)
        return { kept.first(), {} };
    QString chosen = kept.first();
    for (const QString& piece : kept) {
        if (!sameLanguage(piece, main)) {
            chosen = piece;
            break;
        }
    }
    QStringList others;
    for (const QString& piece : kept) {
        if (!sameLanguage(piece, chosen))
            others.append(piece);
    }
    return { chosen, others };
}

QList<char32_t> normal(const QString& text)
{
    QList<char32_t> out;
    for (const char32_t c : text.toLower().toUcs4()) {
        if (!QChar::isSpace(c) && !QChar::isPunct(c))
            out.append(c);
    }
    return out;
}

double similarity(const QString& a, const QString& b)
{
    return similarityOf(normal(a), normal(b));
}

bool similarAtLeast(const QString& a, const QString& b, double bar)
{
    return atLeast(Likeness::Text(normal(a)), Likeness::Text(normal(b)), bar);
}

void see(const QString& name, const QStringList& writing, TranslationRecord& record, const QDateTime& now)
{
    for (Participant& participant : record.participants) {
        if (participant.name != name)
            continue;
        participant.last = now;
        for (const QString& language : writing) {
            if (!containsLanguage(participant.languages, language))
                participant.languages.append(language);
        }
        return;
    }
    Participant participant;
    participant.name = name;
    participant.first = now;
    participant.last = now;
    for (const QString& language : writing) {
        if (!containsLanguage(participant.languages, language))
            participant.languages.append(language);
    }
    record.participants.append(participant);
}

void count(const QString& group, const QString& language, TranslationRecord& record, const QString& main)
{
    const bool foreign = !sameLanguage(language, main);
    for (GroupRecord& known : record.groups) {
        if (known.name != group)
            continue;
        ++known.count;
        if (foreign && !containsLanguage(known.languages, language))
            known.languages.append(language);
        return;
    }
    GroupRecord added;
    added.name = group;
    if (foreign)
        added.languages.append(language);
    added.count = 1;
    record.groups.append(added);
}

void trim(TranslationRecord& record)
{
    QHash<QString, int> perGroup;
    // Lines without a group count together, apart from every named group.
    int ungrouped = 0;
    QList<bool> keep(record.lines.size(), false);
    for (qsizetype i = record.lines.size() - 1; i >= 0; --i) {
        const std::optional<QString>& group = record.lines.at(i).group;
        const int soFar = group ? ++perGroup[*group] : ++ungrouped;
        keep[i] = soFar <= keptPerGroup;
    }
    // A record with nothing to drop keeps its list as it is, shared with its earlier copies.
    if (!keep.contains(false))
        return;
    QList<Line> staying;
    staying.reserve(record.lines.size());
    for (qsizetype i = 0; i < record.lines.size(); ++i) {
        if (keep.at(i))
            staying.append(record.lines.at(i));
    }
    record.lines = staying;
}

QList<Line> merge(const QList<ReadLine>& read, TranslationRecord& record, const QString& main,
    const QDateTime& now, KeptForms* keptForms)
{
    KeptForms own;
    KeptForms& forms = keptForms ? *keptForms : own;
    // A message's text, or empty when it is dropped.
    QList<QString> texts;
    QList<std::optional<QString>> groups;
    texts.reserve(read.size());
    groups.reserve(read.size());
    for (const ReadLine& r : read) {
        QString text = clean(r.original, r.name);
        if (text.isEmpty())
            text = r.original.trimmed();
        texts.append(text);
        const QString groupText = trimmedSpaces(r.group);
        groups.append(groupText.isEmpty() ? std::nullopt : std::optional(groupText));
    }

    // The oldest messages of a group beyond what it keeps would be trimmed away at once, and the
    // next reading of the same picture would find them missing and add them again: they are not
    // merged at all, so that reading the same answer again changes nothing.
    QList<bool> merged(read.size(), true);
    {
        QHash<QString, int> perGroup;
        int ungrouped = 0;
        for (qsizetype i = read.size() - 1; i >= 0; --i) {
            if (texts.at(i).isEmpty())
                continue;
            const int soFar = groups.at(i) ? ++perGroup[*groups.at(i)] : ++ungrouped;
            merged[i] = soFar <= keptPerGroup;
        }
    }

    // Each kept line as likeness compares it, and the newest line of each exact normal form: a
    // message read again finds its own line without an edit distance, and only lines newer than
    // that one still need comparing.
    std::vector<KeptForms::Form> likeness;
    likeness.reserve(std::size_t(record.lines.size() + read.size()));
    QHash<QList<char32_t>, qsizetype> newestExact;
    newestExact.reserve(record.lines.size() + read.size());
    const auto keep = [&likeness, &newestExact](const KeptForms::Form& form) {
        newestExact.insert(form.text->scalars(), qsizetype(likeness.size()));
        likeness.push_back(form);
    };
    for (const Line& line : record.lines)
        keep(forms.of(line));

    QList<QUuid> added;
    for (qsizetype index = 0; index < read.size(); ++index) {
        const QString& text = texts.at(index);
        if (text.isEmpty() || !merged.at(index))
            continue;
        const ReadLine& r = read.at(index);

        LanguageChoice choice = oneLanguage(r.language, main);
        // A language named as the main one is the main one, however the model spelt it.
        if (sameLanguage(choice.language, main))
            choice.language = main;
        for (QString& other : choice.others) {
            if (sameLanguage(other, main))
                other = main;
        }
        const QString& language = choice.language;
        const QStringList writing = QStringList { language } + choice.others;
        const std::optional<QString>& group = groups.at(index);

        const Likeness::Text wanted(normal(text));
        const qsizetype exact = newestExact.value(wanted.scalars(), -1);
        qsizetype found = exact;
        for (qsizetype i = record.lines.size() - 1; i > exact; --i) {
            const KeptForms::Form& newer = likeness[std::size_t(i)];
            // The message is the exact line's text: what holds for that pair of lines holds for it.
            const bool alike = exact >= 0 ? forms.alike(newer, likeness[std::size_t(exact)])
                                          : atLeast(*newer.text, wanted, sameMessage);
            if (alike) {
                found = i;
                break;
            }
        }

        if (found >= 0) {
            // Read without writing, so that a line read again as it is stays shared.
            const Line& line = record.lines.at(found);
            if (line.name.isEmpty() && !r.name.isEmpty()) {
                record.lines[found].name = r.name;
                see(r.name, writing, record, now);
            }
            if (!record.lines.at(found).group && group) {
                record.lines[found].group = group;
                count(*group, language, record, main);
            }
            continue;
        }

        Line line;
        line.id = QUuid::createUuid();
        line.name = r.name;
        line.language = language;
        line.original = text;
        if (language == main)
            line.translation = text;
        else
            line.translation = r.translation.isEmpty() ? text : r.translation;
        line.group = group;
        line.time = now;
        record.lines.append(line);
        keep(forms.remember(line, wanted.scalars()));
        added.append(line.id);

        for (const QString& each : writing) {
            if (!sameLanguage(each, main) && !containsLanguage(record.languages, each))
                record.languages.append(each);
        }
        if (!r.name.isEmpty())
            see(r.name, writing, record, now);
        if (group)
            count(*group, language, record, main);
    }
    trim(record);
    forms.keepOnly(record.lines);

    // The lines added, with what later messages of the answer filled in.
    const IdSet wantedIds(added.begin(), added.end());
    QList<Line> kept;
    for (const Line& line : record.lines) {
        if (wantedIds.contains(line.id))
            kept.append(line);
    }
    return kept;
}

} // namespace tovanel::Lines
