#pragma once

#include "base/result.h"
#include "store/symmetric_key.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tovanel {

// One file of the data folder holding sealed bytes (see aes_gcm.h for the format). It has no state
// beyond its path; every operation works on the file there at the time of the call.
struct SealedFile {
    struct Failure {
        enum class Kind {
            // The bytes are not a box that opens with the key, or no box could be made.
            cannotOpen,
            // The file system refused a step; reason says which and why.
            fileSystem,
        };
        Kind kind = Kind::cannotOpen;
        QString reason;

        // For the system log: no key material and no file content, only what went wrong.
        QString description() const;

        bool operator==(const Failure&) const = default;
    };

    QString path;

    // Seals plain under key and replaces the file with the result in one step: a reader (or a
    // crash) sees the old content or the new, never a part. Missing folders are made owner-only
    // and the file is readable and writable by its owner alone.
    std::optional<Failure> write(const QByteArray& plain, const SymmetricKey& key) const;
    // The plain bytes; fileSystem when the file cannot be read, cannotOpen when it does not open.
    Result<QByteArray, Failure> read(const SymmetricKey& key) const;
    // Renames the file beside itself to "<base>.unreadable-<local stamp of now>.<extension>" and
    // returns the new path. Never replaces a file already there: a second unreadable file within
    // the same second fails and stays where it was.
    Result<QString, Failure> setAside(const QDateTime& now) const;

    bool operator==(const SealedFile&) const = default;
};

// "projects.sealed" set aside at 2024-05-01 10:00:07 local time is named
// "projects.unreadable-2024-05-01T100007.sealed".
QString setAsideName(const QString& fileName, const QDateTime& now);

// Makes folder and each missing parent with permission bits 0700 as it is created, so that no
// folder of ours is ever open to others, not even for a moment. Existing folders are left as they
// are. A folder that another process makes at the same moment counts as made. Returns 0, or the
// errno of the step that failed.
int makeOwnerOnlyFolders(const QString& folder);

} // namespace tovanel
