#include "exploring/exploration.h"

#include "exploring/explore_host.h"
#include "text/l10n.h"
#include "text/white_space.h"

namespace tovanel {

namespace {

const QString indexName = QStringLiteral("index.md");
const QString indexStart = QStringLiteral("# Index\n");

bool endsWithLineBreak(const QString& text)
{
    return !text.isEmpty() && isLineBreak(text.back().unicode());
}

// A character that can belong to a file name as Records::fileName makes them.
bool nameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_';
}

// Whether the index names the file as a whole name: "a.md" is not named by "data.md" or by
// "a.md.old", but is by "- a.md" or "see a.md.".
bool names(const QString& index, const QString& file)
{
    for (qsizetype at = index.indexOf(file); at >= 0; at = index.indexOf(file, at + 1)) {
        const qsizetype end = at + file.size();
        const bool startsName = at == 0 || (!nameCharacter(index[at - 1]) && index[at - 1] != u'.');
        bool endsName = end == index.size() || !nameCharacter(index[end]);
        if (endsName && end < index.size() && index[end] == u'.')
            endsName = end + 1 == index.size() || !nameCharacter(index[end + 1]);
        if (startsName && endsName)
            return true;
    }
    return false;
}

} // namespace

void Exploration::write(const QList<ExplorePrompts::Answer::Write>& writes)
{
    Records& records = host_->records();
    bool wrote = false;
    for (const ExplorePrompts::Answer::Write& write : writes) {
        const QString name = Records::fileName(write.file);
        QString old;
        for (const RecordFile& file : this->records()) {
            if (file.name == name) {
                old = file.text;
                break;
            }
        }
        QString text;
        if (write.replace) {
            text = *write.replace;
        } else if (write.add && !write.add->trimmed().isEmpty()) {
            if (old.isEmpty())
                text = *write.add;
            else
                text = endsWithLineBreak(old) ? old + *write.add : old + u'\n' + *write.add;
        } else {
            continue;
        }

        if (const std::optional<QString> refused = records.write(name, text, level_)) {
            // Only the model hears of it: the user did not ask for this write.
            notes_.append(QStringLiteral("Refused: ") + *refused + u'.');
            continue;
        }
        wrote = true;
        const L10n::Values values { { QStringLiteral("record"), name } };
        if (!write.replace) {
            const qsizetype added = std::max<qsizetype>(
                0, RecordFile { name, text }.lines() - RecordFile { name, old }.lines());
            append(ExploreTurn::note(
                L10n::counted(QStringLiteral("{record} · {count} lines added"), added, values), false));
        } else if (text.trimmed().isEmpty()) {
            // A blank rewrite removed the record: say so rather than "rewritten".
            append(ExploreTurn::note(L10n::text(QStringLiteral("{record} · removed"), values), false));
        } else {
            append(ExploreTurn::note(L10n::text(QStringLiteral("{record} · rewritten"), values), false));
        }
    }
    keepIndex();
    if (wrote)
        emit recordsChanged();
}

void Exploration::keepIndex()
{
    const QList<RecordFile> files = records();
    if (files.isEmpty())
        return;
    std::optional<QString> existing;
    for (const RecordFile& file : files) {
        if (file.name == indexName) {
            existing = file.text;
            break;
        }
    }
    QString index = existing.value_or(indexStart);
    bool added = false;
    for (const RecordFile& file : files) {
        if (file.name == indexName || names(index, file.name))
            continue;
        if (!endsWithLineBreak(index))
            index += u'\n';
        index += QStringLiteral("- ") + file.name;
        added = true;
    }
    // A refused index is left as it was: nothing in it is the user's or the model's own word.
    if (added || !existing) {
        host_->records().write(indexName, index, level_);
        emit recordsChanged();
    }
}

void Exploration::saveRecord(const RecordFile& file)
{
    if (const std::optional<QString> refused = host_->records().write(file.name, file.text, level_)) {
        append(ExploreTurn::note(*refused, true));
        return;
    }
    notes_.append(QStringLiteral("The user edited ") + file.name + u'.');
    setEditing(std::nullopt);
    emit recordsChanged();
}

} // namespace tovanel
