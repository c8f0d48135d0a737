#include "store/sealed_file.h"

#include "store/aes_gcm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovanel {
namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

SealedFile::Failure fileSystemFailure(QString reason)
{
    return { SealedFile::Failure::Kind::fileSystem, std::move(reason) };
}

// Moves from to to unless something already exists at to, in one step, so that a file that is the
// only copy of what a user kept is never written over. renameat2 does this on most file systems;
// where it is not offered, a hard link refuses an existing name just the same.
int moveWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    if (::unlink(source.constData()) != 0) {
        const int error = errno;
        ::unlink(target.constData());
        return error;
    }
    return 0;
}

} // namespace

QString SealedFile::Failure::description() const
{
    switch (kind) {
    case Kind::cannotOpen:
        return reason.isEmpty() ? QStringLiteral("the file does not open with the store's key") : reason;
    case Kind::fileSystem:
        return reason;
    }
    return reason;
}

int makeOwnerOnlyFolders(const QString& folder)
{
    const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QStringList missing;
    QString probe = target;
    while (!QFileInfo::exists(probe)) {
        missing.prepend(probe);
        const QString parent = QFileInfo(probe).path();
        if (parent == probe)
            break;
        probe = parent;
    }
    for (const QString& path : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(path).constData(), S_IRWXU) != 0 && errno != EEXIST)
            return errno;
    }
    return QFileInfo(target).isDir() ? 0 : ENOTDIR;
}

QString setAsideName(const QString& fileName, const QDateTime& now)
{
    const QFileInfo info(fileName);
    const QString stamp = now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HHmmss"));
    QString name = info.completeBaseName() + QStringLiteral(".unreadable-") + stamp;
    if (!info.suffix().isEmpty())
        name += QLatin1Char('.') + info.suffix();
    return name;
}

std::optional<SealedFile::Failure> SealedFile::write(const QByteArray& plain, const SymmetricKey& key) const
{
    const QString folder = QFileInfo(path).absolutePath();
    if (const int error = makeOwnerOnlyFolders(folder); error != 0) {
        return fileSystemFailure(
            QStringLiteral("cannot make the folder %1: %2").arg(folder, systemError(error)));
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fileSystemFailure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    // Before any byte goes in: a new file would otherwise start with the umask's bits. A file
    // whose bits cannot be set is still written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    bool writeFailed = false;
    const bool sealed = aesGcmSealTo(plain, key, [&file, &writeFailed](QByteArrayView piece) {
        // A full disk first shows as a short write that sets no error; only the write of the rest
        // fails with the system's own reason ("No space left on device"), which the log should give.
        qsizetype done = 0;
        while (done < piece.size()) {
            const qint64 written = file.write(piece.data() + done, piece.size() - done);
            if (written <= 0) {
                writeFailed = true;
                return false;
            }
            done += qsizetype(written);
        }
        return true;
    });
    if (!sealed) {
        const QString error = file.errorString();
        file.cancelWriting();
        if (!writeFailed)
            return Failure { Failure::Kind::cannotOpen, QStringLiteral("the bytes could not be sealed") };
        return fileSystemFailure(QStringLiteral("cannot write %1: %2").arg(path, error));
    }
    if (!file.commit())
        return fileSystemFailure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return std::nullopt;
}

Result<QByteArray, SealedFile::Failure> SealedFile::read(const SymmetricKey& key) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fileSystemFailure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    QByteArray sealed = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fileSystemFailure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    auto plain = aesGcmOpen(std::move(sealed), key);
    if (!plain)
        return Failure { Failure::Kind::cannotOpen, {} };
    return std::move(*plain);
}

Result<QString, SealedFile::Failure> SealedFile::setAside(const QDateTime& now) const
{
    const QFileInfo info(path);
    const QString target = info.dir().filePath(setAsideName(info.fileName(), now));
    if (const int error = moveWithoutReplacing(path, target); error != 0) {
        return fileSystemFailure(
            QStringLiteral("cannot move %1 to %2: %3").arg(path, target, systemError(error)));
    }
    return target;
}

} // namespace tovanel
