#include "store/store.h"

#include "base/uuid_text.h"
#include "store/sealed_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtDebug>

#include <algorithm>

namespace tovanel {
namespace {

const QString sealedExtension = QStringLiteral("sealed");

void logLine(const QString& line)
{
    qWarning("%s", qUtf8Printable(line));
}

} // namespace

std::optional<QString> Store::defaultDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty base would turn every path of the store into one relative to the working folder.
    if (base.isEmpty())
        return std::nullopt;
    return QDir(base).filePath(QStringLiteral("Tovanel"));
}

Store::Store(QString directory, SymmetricKey key, Clock& clock)
    : directory_(std::move(directory))
    , key_(std::move(key))
    , clock_(clock)
    , writing_(std::make_unique<QThreadPool>())
    , snapshots_(std::make_unique<QThreadPool>())
{
    writing_->setMaxThreadCount(1);
    snapshots_->setMaxThreadCount(1);
}

Store::~Store()
{
    // The writer must not outlive the store it writes for, and a write under way is finished, never
    // cut off halfway.
    if (writer_)
        clock_.cancelTimer(*writer_);
    writing_->waitForDone();
    snapshots_->waitForDone();
}

QString Store::documentPath(const QString& name) const
{
    return QDir(directory_).filePath(name + QLatin1Char('.') + sealedExtension);
}

QString Store::snapshotFolder(const QUuid& behavior) const
{
    // Built from the parsed id alone: no stored text ever becomes part of a path.
    return QDir(directory_).filePath(QStringLiteral("snapshots/") + uuidText(behavior));
}

QString Store::snapshotFileName(const QDateTime& at)
{
    return QStringLiteral("%1.%2").arg(at.toMSecsSinceEpoch(), 13, 10, QLatin1Char('0')).arg(sealedExtension);
}

void Store::saveLater(const QString& name, std::function<QByteArray()> encode)
{
    if (heldBack_.contains(name))
        return;
    pending_.insert(name, Pending { documentPath(name), std::move(encode) });
    if (!writer_) {
        writer_ = clock_.callAt(clock_.monotonicMs() + writeDelayMs, [this] {
            writer_.reset();
            // The key is copied into the batch: the writer's thread owns everything it reads.
            writing_->start([documents = takePending(), key = key_] { write(documents, key); });
        });
    }
}

void Store::saveEncoded(const QString& name, QByteArray encoded)
{
    saveLater(name, [encoded = std::move(encoded)] { return encoded; });
}

QList<Store::Pending> Store::takePending()
{
    return std::exchange(pending_, {}).values();
}

void Store::write(const QList<Pending>& documents, const SymmetricKey& key)
{
    for (const Pending& document : documents) {
        const SealedFile file { document.path };
        if (const auto failure = file.write(document.encode(), key)) {
            logLine(QStringLiteral("Tovanel: could not write ") + QFileInfo(document.path).completeBaseName()
                + QStringLiteral(": ") + failure->description());
        }
    }
}

void Store::flush()
{
    if (writer_) {
        clock_.cancelTimer(*writer_);
        writer_.reset();
    }
    // Older versions still being written land first; the newest are written here, after them.
    writing_->waitForDone();
    write(takePending(), key_);
}

void Store::waitForWrites()
{
    writing_->waitForDone();
    snapshots_->waitForDone();
}

bool Store::loadDocument(const QString& name, const std::function<bool(const QByteArray& plain)>& take)
{
    const SealedFile file { documentPath(name) };
    if (!QFileInfo::exists(file.path))
        return false;
    const auto plain = file.read(key_);
    if (plain && take(plain.value()))
        return true;
    const auto moved = file.setAside(clock_.wallNow());
    if (moved) {
        setAside_.append(moved.value());
    } else {
        // The file stays where it was, and it is the only copy of what it holds: a later save of
        // this document must not replace it.
        keptInPlace_.append(file.path);
        heldBack_.insert(name);
        pending_.remove(name);
    }
    return false;
}

void Store::keepSnapshot(const QByteArray& png, const QUuid& behavior, const QDateTime& at)
{
    // The thread owns everything it reads: the bytes are shared, the key is copied.
    snapshots_->start([folder = snapshotFolder(behavior), name = snapshotFileName(at), png, key = key_] {
        const SealedFile file { QDir(folder).filePath(name) };
        if (const auto failure = file.write(png, key)) {
            logLine(QStringLiteral("Tovanel: could not keep a snapshot: ") + failure->description());
            return;
        }
        const QStringList kept = snapshotFilesIn(folder);
        for (qsizetype i = 0; i + keptSnapshotCount < kept.size(); ++i)
            QFile::remove(kept.at(i));
    });
}

QStringList Store::keptSnapshotFiles(const QUuid& behavior) const
{
    snapshots_->waitForDone();
    return snapshotFilesIn(snapshotFolder(behavior));
}

QStringList Store::snapshotFilesIn(const QString& path)
{
    const QDir folder(path);
    QStringList names = folder.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    names.removeIf([](const QString& name) { return QFileInfo(name).suffix() != sealedExtension; });
    // Plain text order: the names are milliseconds of equal length, so this is their time order.
    std::sort(names.begin(), names.end());
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : std::as_const(names))
        paths.append(folder.filePath(name));
    return paths;
}

std::optional<Store::KeptSnapshot> Store::openKeptSnapshot(const QString& path) const
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    Result<QByteArray, SealedFile::Failure> plain = SealedFile { path }.read(key_);
    if (!plain)
        return std::nullopt;
    bool number = false;
    const qint64 ms = info.completeBaseName().toLongLong(&number, 10);
    return KeptSnapshot { std::move(plain).value(),
        QDateTime::fromMSecsSinceEpoch(number ? ms : 0, Qt::UTC) };
}

void Store::removeSnapshots(const QUuid& behavior)
{
    // After the snapshots kept before, or one of them would make the folder again.
    snapshots_->start([folder = snapshotFolder(behavior)] { QDir(folder).removeRecursively(); });
}

} // namespace tovanel
