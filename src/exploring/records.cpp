#include "exploring/records.h"

#include "exploring/explore_level.h"
#include "store/store.h"
#include "text/graphemes.h"

#include <QStringList>

#include <algorithm>

namespace tovanel {

namespace {

// Every user-perceived character takes at least one UTF-16 unit, so a text no longer than the
// limit in units is within it and only longer ones need segmenting.
bool longerThan(QStringView text, qsizetype limit)
{
    return text.size() > limit && countGraphemes(text) > limit;
}

bool isSentFirst(const RecordFile& file)
{
    return file.name == u"index.md" || file.name == u"state.md";
}

} // namespace

Records::Records(Store* store)
    : store_(store)
{
    if (store_)
        byLevel_ = store_->load(document, QMap<QString, QList<RecordFile>>());
}

QString Records::fileName(const QString& name)
{
    QString base = name.trimmed().toLower();
    if (base.endsWith(u".md"))
        base.chop(3);

    // Characters are taken whole, so a letter with its combining marks (an accent, an Indic
    // vowel sign) stays a letter rather than leaving its marks behind as dashes.
    QString out;
    out.reserve(base.size() + 3);
    for (const QStringView character : splitGraphemes(base)) {
        const char32_t first = character.toUcs4().value(0);
        const bool kept = QChar::isLetterOrNumber(first) || character == u"-" || character == u"_";
        const QStringView piece = kept ? character : QStringView(u"-");
        // Runs of dashes become one as they are made.
        if (piece == u"-" && out.endsWith(u'-'))
            continue;
        out += piece;
    }
    while (out.startsWith(u'-'))
        out.remove(0, 1);
    while (out.endsWith(u'-'))
        out.chop(1);
    if (out.isEmpty())
        out = QStringLiteral("notes");
    return out + QStringLiteral(".md");
}

std::optional<QString> Records::write(const QString& name, const QString& text, const ExploreLevel& level)
{
    const QString file = fileName(name);
    const QString key = level.key();
    QList<RecordFile> list = byLevel_.value(key);

    if (text.trimmed().isEmpty()) {
        list.removeIf([&](const RecordFile& record) { return record.name == file; });
    } else {
        if (longerThan(text, maxCharacters)) {
            return file + QStringLiteral(" would hold more than ") + QString::number(maxCharacters)
                + QStringLiteral(" characters: split it into topic files");
        }
        auto existing = std::find_if(
            list.begin(), list.end(), [&](const RecordFile& record) { return record.name == file; });
        if (existing != list.end()) {
            existing->text = text;
        } else {
            if (list.size() >= maxPerLevel)
                return QStringLiteral("there are already ") + QString::number(maxPerLevel)
                    + QStringLiteral(" records here");
            list.append(RecordFile { file, text });
        }
    }

    byLevel_.insert(key, list);
    if (store_)
        store_->save(document, byLevel_);
    return std::nullopt;
}

QString Records::sent(const QList<std::pair<ExploreLevel, QString>>& levels) const
{
    qsizetype budget = sentBudget;
    QString result;
    QStringList notSent;

    const auto pass = [&](bool first) {
        for (const auto& [level, label] : levels) {
            const auto found = byLevel_.constFind(level.key());
            if (found == byLevel_.cend())
                continue;
            for (const RecordFile& record : *found) {
                if (isSentFirst(record) != first)
                    continue;
                const QString block = QStringLiteral("\n### ") + label + QStringLiteral(" / ") + record.name
                    + u'\n' + record.text + u'\n';
                // The block is measured whole: a text ending in a carriage return makes one
                // character with the line feed after it.
                const qsizetype length = countGraphemes(block);
                if (length <= budget) {
                    result += block;
                    budget -= length;
                } else {
                    notSent.append(label + QStringLiteral(" / ") + record.name + QStringLiteral(" (")
                        + QString::number(record.lines()) + QStringLiteral(" lines)"));
                }
            }
        }
    };
    pass(true);
    pass(false);

    if (!notSent.isEmpty())
        result
            += QStringLiteral("\nNot sent this time, by name: ") + notSent.join(QStringLiteral(", ")) + u'\n';
    return result;
}

void Records::drop(const QString& levelKey)
{
    if (byLevel_.remove(levelKey) == 0)
        return;
    if (store_)
        store_->save(document, byLevel_);
}

} // namespace tovanel
