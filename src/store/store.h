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
#include <memory>
#include <optional>
#include <utility>

class QThreadPool;

namespace tovanel {

// Everything Tovanel keeps between runs, sealed with the store key in one data folder:
// - named documents ("projects", "settings", "records"), each "<name>.sealed", written together by
//   one delayed writer a second after the first save that found none pending, or at once by flush();
// - kept snapshots, "snapshots/<behavior id>/<13-digit milliseconds>.sealed", written at once, of
//   which the newest 50 per behavior remain.
// The store deals in encoded documents; what they hold is its callers' business. Called on the main
// thread only. A save costs the caller a copy of the value: encoding, sealing and writing a large
// document take tens of milliseconds, so the delayed writer does them on a thread of its own, one
// batch after another in the order they were taken, so that a newer version is always written last.
// Snapshots are sealed and written on another thread of their own, in the order they were kept: a
// written file is synced to the disk before it takes its name, and a busy disk can take that long,
// which no reading should make the interface wait for. Listing and removing snapshots come after
// every snapshot kept before; a path from a listing may be opened at once.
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

    // Makes what encode gives the document's pending content; the latest save of a name wins. encode
    // runs later on the writer's thread, so it must own everything it reads.
    void saveLater(const QString& name, std::function<QByteArray()> encode);
    // Makes already encoded bytes the document's pending content.
    void saveEncoded(const QString& name, QByteArray encoded);
    // Makes a copy of value, encoded with the stored-JSON encoder when it is written, the document's
    // pending content. The stored values are implicitly shared Qt data or plain values, so the copy
    // is cheap and the writer's thread reads it while the caller goes on changing its own.
    template <typename T> void save(const QString& name, const T& value)
    {
        saveLater(name, [value] { return encodeJson(value); });
    }
    // Writes every pending document now, after any write still under way, and stops the delayed
    // writer; what was saved before it returns is on disk when it returns.
    void flush();
    // Waits until the writes the delayed writer has started, and every snapshot kept so far, are
    // done, without starting new ones.
    void waitForWrites();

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
    // The same with the stored-JSON decoder. Entries of the document that hold what this version
    // does not know are kept in it, out of use, and listed in entriesSetAside().
    template <typename T> T load(const QString& name, T fallback)
    {
        QList<JsonFailure> aside;
        T value = load(name, std::move(fallback),
            [&aside](const QByteArray& plain) { return decodeJsonBytes<T>(plain, &aside); });
        for (const JsonFailure& entry : std::as_const(aside))
            entriesSetAside_.append(name + QStringLiteral(": ") + entry.text());
        return value;
    }
    // "document: path: reason" for each entry that load kept out of use during this run.
    const QStringList& entriesSetAside() const { return entriesSetAside_; }
    // The core of load: true when the document exists, opens and take accepts its plain bytes.
    bool loadDocument(const QString& name, const std::function<bool(const QByteArray& plain)>& take);

    // Seals png into the behavior's folder, named by at, and keeps only the newest 50 there; returns
    // at once, the writing done on the snapshots' thread.
    void keepSnapshot(const QByteArray& png, const QUuid& behavior, const QDateTime& at);
    // The paths of the behavior's kept snapshots, oldest first, once those kept before are written.
    QStringList keptSnapshotFiles(const QUuid& behavior) const;
    // One kept snapshot opened with the store key, dated by its file name: 1970 itself when the
    // name is not a number. None when the file is gone, cannot be read or does not open.
    struct KeptSnapshot {
        QByteArray png;
        QDateTime time;
    };
    std::optional<KeptSnapshot> openKeptSnapshot(const QString& path) const;
    // Removes the behavior's snapshot folder with everything in it, after the snapshots kept before;
    // failures are ignored.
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
    // The pending documents, by name, as their file paths and the encoders that make their bytes.
    struct Pending {
        QString path;
        std::function<QByteArray()> encode;
    };
    static void write(const QList<Pending>& documents, const SymmetricKey& key);
    QList<Pending> takePending();
    // The sealed files in a snapshot folder, oldest first; on whatever thread calls it.
    static QStringList snapshotFilesIn(const QString& path);

    QMap<QString, Pending> pending_;
    std::optional<Clock::TimerId> writer_;
    // One thread, so batches are written in the order they were taken.
    std::unique_ptr<QThreadPool> writing_;
    // One thread, so snapshots are written, pruned and removed in the order asked.
    std::unique_ptr<QThreadPool> snapshots_;
    QStringList setAside_;
    QStringList keptInPlace_;
    QStringList entriesSetAside_;
    QSet<QString> heldBack_;
};

} // namespace tovanel
