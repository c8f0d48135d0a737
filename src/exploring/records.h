#pragma once

#include "exploring/record_file.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

namespace tovanel {

class ExploreLevel;
class Store;

// Exploring's records of every level, kept in the store's document "records". Main thread only.
class Records {
public:
    static inline const QString document = QStringLiteral("records");

    // Counted in user-perceived characters, so a text in any script meets the same limits.
    static constexpr qsizetype maxCharacters = 40000;
    static constexpr qsizetype maxPerLevel = 60;
    static constexpr qsizetype sentBudget = 60000;

    // Loads "records", with no records when there is none or no store.
    explicit Records(Store* store);

    Store* store() const { return store_; }
    // Level key to that level's records, in the order they were first written.
    const QMap<QString, QList<RecordFile>>& byLevel() const { return byLevel_; }
    // The name as the model or the user wrote it, made a file name: lower case, letters and
    // digits of any script with "-" and "_", every other character a single "-", ".md" at the
    // end; "notes.md" when nothing is left.
    static QString fileName(const QString& name);

    // Writes, replaces or (with a blank text) deletes a record of the level and saves. None on
    // success, else an English refusal for the model; a refusal changes nothing.
    std::optional<QString> write(const QString& name, const QString& text, const ExploreLevel& level);

    // The records of the levels for a prompt, each under "### <label> / <name>": every level's
    // index.md and state.md first, then the rest while the budget lasts; the ones left out are
    // named at the end. Empty when the levels hold no records.
    QString sent(const QList<std::pair<ExploreLevel, QString>>& levels) const;

    // Drops a level's records, saving "records" only when there were some.
    void drop(const QString& levelKey);

private:
    Store* store_ = nullptr;
    QMap<QString, QList<RecordFile>> byLevel_;
};

} // namespace tovanel
