#include "translation/lines.h"

#include "text/names.h"
#include "text/white_space.h"

#include <QChar>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace tovanel::Lines {

namespace {

bool containsLanguage(const QStringList& languages, const QString& language)
{
    return std::any_of(languages.begin(), languages.end(),
        [&language](const QString& known) { return sameLanguage(known, language); });
}

// Texts whose lengths alone are less alike than `floor` count as 0 without the edit distance. A
// caller that only asks whether a bar is reached passes the bar: the edit distance is never below
// the difference in length, so such texts could not reach it anyway.
double similarityOf(const QList<char32_t>& x, const QList<char32_t>& y, double floor = 0.5)
{
    if (x.isEmpty() && y.isEmpty())
        return 1.0;
    if (x.isEmpty() || y.isEmpty())
        return 0.0;
    if (x == y)
        return 1.0;
    const qsizetype m = std::max(x.size(), y.size());
    const double lengths = 1.0 - double(std::abs(x.size() - y.size())) / double(m);
    if (lengths < floor)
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

} // namespace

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
    QList<Line> staying;
    staying.reserve(record.lines.size());
    for (qsizetype i = 0; i < record.lines.size(); ++i) {
        if (keep.at(i))
            staying.append(record.lines.at(i));
    }
    record.lines = staying;
}

QList<Line> merge(
    const QList<ReadLine>& read, TranslationRecord& record, const QString& main, const QDateTime& now)
{
    // Each kept line's normal form once per merge, not once per comparison.
    QList<QList<char32_t>> normals;
    normals.reserve(record.lines.size() + read.size());
    for (const Line& line : record.lines)
        normals.append(normal(line.original));

    QList<QUuid> added;
    for (const ReadLine& r : read) {
        QString text = clean(r.original, r.name);
        if (text.isEmpty())
            text = r.original.trimmed();
        if (text.isEmpty())
            continue;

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

        const QString groupText = trimmedSpaces(r.group);
        const std::optional<QString> group = groupText.isEmpty() ? std::nullopt : std::optional(groupText);

        const QList<char32_t> wanted = normal(text);
        qsizetype found = -1;
        for (qsizetype i = record.lines.size() - 1; i >= 0; --i) {
            if (similarityOf(normals.at(i), wanted, sameMessage) >= sameMessage) {
                found = i;
                break;
            }
        }

        if (found >= 0) {
            Line& line = record.lines[found];
            if (line.name.isEmpty() && !r.name.isEmpty()) {
                line.name = r.name;
                see(r.name, writing, record, now);
            }
            if (!line.group && group) {
                line.group = group;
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
        normals.append(wanted);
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

    // The lines added and still kept: a long answer may add more than a group keeps.
    const QSet<QUuid> wantedIds(added.begin(), added.end());
    QList<Line> kept;
    for (const Line& line : record.lines) {
        if (wantedIds.contains(line.id))
            kept.append(line);
    }
    return kept;
}

} // namespace tovanel::Lines
