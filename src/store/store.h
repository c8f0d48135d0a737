#pragma once

#include "base/clock.h"
#include "base/json.h"
#include "store/symmetric_key.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

namespace tovanel {

// Everything Tovanel keeps between runs, sealed with the store key in one data folder:
// - named documents ("projects", "settings", "records"), each "<name>.sealed", written together by
//   one delayed writer a second after the first save that found none pending, or at once by flush();
// - kept snapshots, "snapshots/<behavior id>/<13-digit milliseconds>.sealed", written at once, of
//   which the newest 50 per behavior remain.
// The store deals in encoded documents; what they hold is its callers' business. Main thread only.
class Store {
public:
    static constexpr qint64 writeDelayMs = 1000;
    static constexpr int keptSnapshotCount = 50;

    // "Tovanel" in the user's data folder ($XDG_DATA_HOME, else ~/.local/share); none when the
    // system names no such folder. Not made here: the first write makes it.
    static std::optional<QString> defaultDirectory();

    Store(QString directory, SymmetricKey key, Clock& clock);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const QString& directory() const { return directory_; }
    const SymmetricKey& key() const { return key_; }
    // Documents that load found unreadable and moved aside during this run, in that order.
    const QStringList& setAside() const { return setAside_; }
    // Documents that load found unreadable and could not move aside. Each is the only copy of what
    // it holds, so none of them is written during this run; the user is to be told.
    const QStringList& keptInPlace() const { return keptInPlace_; }

    // Makes already encoded bytes the document's pending content; the latest save of a name wins.
    void saveEncoded(const QString& name, QByteArray encoded);
    // Encodes value now with the stored-JSON encoder and makes it pending.
    template <typename T> void save(const QString& name, const T& value)
    {
        saveEncoded(name, encodeJson(value));
    }
    // Writes every pending document now and stops the delayed writer.
    void flush();

    // The stored value, or fallback when there is no document. decode takes the plain bytes and
    // gives something that tests true when it holds a value and hands it out through value()
    // (std::optional<T> or Result<T, E>). A document that cannot be read or decoded is set aside
    // and fallback is returned.
    template <typename T, typename Decode> T load(const QString& name, T fallback, Decode decode)
    {
        std::optional<T> value;
        loadDocument(name, [&](const QByteArray& plain) {
            auto decoded = decode(plain);
            if (!decoded)
                return false;
            value.emplace(std::move(decoded).value());
            return true;
        });
        return value ? std::move(*value) : std::move(fallback);
    }
    // The same with the stored-JSON decoder.
    template <typename T> T load(const QString& name, T fallback)
    {
        return load(
            name, std::move(fallback), [](const QByteArray& plain) { return decodeJsonBytes<T>(plain); });
    }
    // The core of load: true when the document exists, opens and take accepts its plain bytes.
    bool loadDocument(const QString& name, const std::function<bool(const QByteArray& plain)>& take);

    // Seals png into the behavior's folder, named by at, and keeps only the newest 50 there.
    void keepSnapshot(const QByteArray& png, const QUuid& behavior, const QDateTime& at);
    // The paths of the behavior's kept snapshots, oldest first.
    QStringList keptSnapshotFiles(const QUuid& behavior) const;
    // Removes the behavior's snapshot folder with everything in it; failures are ignored.
    void removeSnapshots(const QUuid& behavior);

    QString documentPath(const QString& name) const;
    QString snapshotFolder(const QUuid& behavior) const;
    // "1714557600123.sealed" for 1714557600123 ms after 1970: at least 13 digits, zeros in front,
    // so that the names sort in the order of their times.
    static QString snapshotFileName(const QDateTime& at);

private:
    QString directory_;
    SymmetricKey key_;
    Clock& clock_;
    QMap<QString, QByteArray> pending_;
    std::optional<Clock::TimerId> writer_;
    QStringList setAside_;
    QStringList keptInPlace_;
    QSet<QString> heldBack_;
};

} // namespace tovanel
