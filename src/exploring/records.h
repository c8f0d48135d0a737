#pragma once

#include "base/json.h"

#include <QList>
#include <QMap>
#include <QString>

namespace tovanel {

class Store;

// One record that exploring keeps: a named markdown text.
struct RecordFile {
    QString name;
    QString text;
    bool operator==(const RecordFile&) const = default;
};

void readJson(const JsonIn& in, RecordFile& out);
QJsonValue toJson(const RecordFile& value);

// Exploring's records of every level, kept in the store's document "records".
class Records {
public:
    static inline const QString document = QStringLiteral("records");

    // Loads "records", with no records when there is none or no store.
    explicit Records(Store* store);

    Store* store() const { return store_; }
    const QMap<QString, QList<RecordFile>>& byLevel() const { return byLevel_; }

    // Drops a level's records, saving "records" only when there were some.
    void drop(const QString& levelKey);

private:
    Store* store_ = nullptr;
    QMap<QString, QList<RecordFile>> byLevel_;
};

} // namespace tovanel
