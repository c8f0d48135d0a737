/*
 * Reads a tar archive held in memory and writes its contents below a folder. readRelease walks it
 * block by block, checks each header and collects entries that view the archive's own bytes, so
 * the archive must outlive the list. unpackRelease runs that walk to its end first and only then
 * makes folders and files. A failure while writing leaves behind what was already written.
 */
#include "update/release_archive.h"

#include "text/l10n.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>

namespace tovanel {

namespace {

constexpr qsizetype block = 512;

QString malformed()
{
    return L10n::text(QStringLiteral("The update archive is not readable."));
}

// The text ends at the first NUL, or fills the whole field when there is none, as with a name of
// exactly 100 bytes.
QByteArrayView field(QByteArrayView header, qsizetype offset, qsizetype length)
{
    QByteArrayView f = header.sliced(offset, length);
    const qsizetype end = f.indexOf('\0');
    return end < 0 ? f : f.first(end);
}

// Leading blanks and NULs are skipped, and the first one after a digit ends the number: "0000644"
// gives 420. A field with no digit, or with another character before that end, gives none.
std::optional<qint64> octal(QByteArrayView text)
{
    qint64 value = 0;
    bool any = false;
    for (char c : text) {
        if (c == ' ' || c == '\0') {
            if (any)
                break;
            continue;
        }
        // Testing value before it grows keeps the product far below the qint64 limit: at most 2^40
        // goes on to be multiplied by 8.
        if (c < '0' || c > '7' || value > (qint64(1) << 40))
            return std::nullopt;
        value = value * 8 + (c - '0');
        any = true;
    }
    return any ? std::optional(value) : std::nullopt;
}

// A relative path of plain components; "." components are dropped. None when the name is absolute,
// empty, or has a ".." component.
std::optional<QString> safePath(const QByteArray& raw)
{
    const QString name = QString::fromUtf8(raw);
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
        return std::nullopt;
    QStringList kept;
    // Doubled and trailing slashes vanish with the empty parts, so "./app//bin/" becomes "app/bin"
    // and duplicates are compared in one spelling.
    for (const QString& part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (part != QLatin1String("."))
            kept << part;
    }
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join(u'/');
}

} // namespace

std::optional<QList<ReleaseEntry>> readRelease(QByteArrayView archive, QString& why)
{
    QList<ReleaseEntry> entries;
    QSet<QString> files;
    qsizetype at = 0;
    while (true) {
        // Success is returned only at an all-zero block, so an archive cut off before it ends here
        // as unreadable.
        if (at + block > archive.size()) {
            why = malformed();
            return std::nullopt;
        }
        const QByteArrayView header = archive.sliced(at, block);
        if (header.count('\0') == block)
            return entries;
        unsigned sum = 0;
        // The checksum counts its own eight bytes as spaces, whatever they hold now.
        for (qsizetype i = 0; i < block; ++i)
            sum += (i >= 148 && i < 156) ? unsigned(' ') : static_cast<unsigned char>(header[i]);
        const std::optional<qint64> stored = octal(header.sliced(148, 8));
        const std::optional<qint64> size = octal(header.sliced(124, 12));
        const std::optional<qint64> mode = octal(header.sliced(100, 8));
        if (!stored || *stored != qint64(sum) || !size || !mode) {
            why = malformed();
            return std::nullopt;
        }
        QByteArray name = field(header, 0, 100).toByteArray();
        // Longer paths are split: prefix "app/lib" and name "x.so" make "app/lib/x.so". They are
        // joined before safePath so that the whole path is judged.
        if (field(header, 257, 5) == "ustar") {
            const QByteArrayView prefix = field(header, 345, 155);
            if (!prefix.isEmpty())
                name = prefix.toByteArray() + '/' + name;
        }
        const char type = header[156];
        const std::optional<QString> path = safePath(name);
        if (!path) {
            why = L10n::text(QStringLiteral("The update archive names a place outside its own folder."));
            return std::nullopt;
        }
        if (type != '0' && type != '\0' && type != '5') {
            why = L10n::text(
                QStringLiteral("The update archive holds something that is not a file or a folder."));
            return std::nullopt;
        }
        // Two entries of one name would leave it open which one is installed.
        if (type != '5' && files.contains(*path)) {
            why = malformed();
            return std::nullopt;
        }
        if (type != '5')
            files.insert(*path);
        const qsizetype dataAt = at + block;
        // The first test of the loop keeps dataAt within the archive, so this difference is never
        // negative and the slice below gets a valid range.
        if (*size > archive.size() - dataAt) {
            why = malformed();
            return std::nullopt;
        }
        entries.append({ *path, type == '5', (*mode & 0100) != 0, archive.sliced(dataAt, *size) });
        // Data is padded to whole blocks: 513 bytes advance by 1024, 512 by 512 and 0 by nothing.
        at = dataAt + ((*size + block - 1) / block) * block;
    }
}

std::optional<QString> unpackRelease(QByteArrayView archive, const QString& into)
{
    QString why;
    const std::optional<QList<ReleaseEntry>> entries = readRelease(archive, why);
    if (!entries)
        return why;
    const QDir root(into);
    if (!root.mkpath(QStringLiteral(".")))
        return L10n::text(QStringLiteral("The update could not be unpacked."));
    for (const ReleaseEntry& entry : *entries) {
        const QString target = root.filePath(entry.path);
        if (entry.folder) {
            if (!root.mkpath(entry.path))
                return L10n::text(QStringLiteral("The update could not be unpacked."));
            continue;
        }
        const qsizetype slash = entry.path.lastIndexOf(u'/');
        // A file may be listed before its folder or without one, so its parent is made here; a
        // name without a slash needs only root.
        if (slash > 0 && !root.mkpath(entry.path.first(slash)))
            return L10n::text(QStringLiteral("The update could not be unpacked."));
        QFile file(target);
        // The folder is new and holds no links; a file already there is never overwritten.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
            || file.write(entry.data.toByteArray()) != entry.data.size())
            return L10n::text(QStringLiteral("The update could not be unpacked."));
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        if (entry.executable)
            permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        file.setPermissions(permissions);
    }
    return std::nullopt;
}

} // namespace tovanel
