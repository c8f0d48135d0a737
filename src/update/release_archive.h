#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace tovanel {

// Unpacks a release: an uncompressed tar archive (ustar) of the installed folder. Only plain files
// and folders are taken; links, devices and extended headers are refused, and so is any name that
// is absolute or climbs with "..", so nothing is ever written outside the target folder. The whole
// archive is read and judged before the first file is written. The failure says why.
std::optional<QString> unpackRelease(QByteArrayView archive, const QString& into);

// One entry of a release archive as the reader judged it; data points into the archive.
struct ReleaseEntry {
    QString path;
    bool folder = false;
    bool executable = false;
    QByteArrayView data;
};

// The judgement unpackRelease makes before it writes anything: every entry of the archive, or none
// with why set.
std::optional<QList<ReleaseEntry>> readRelease(QByteArrayView archive, QString& why);

} // namespace tovanel
