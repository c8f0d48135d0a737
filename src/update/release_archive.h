#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tovanel {

// Unpacks a release: an uncompressed tar archive (ustar) of the installed folder. Only plain files
// and folders are taken; links, devices and extended headers are refused, and so is any name that
// is absolute or climbs with "..", so nothing is ever written outside the target folder. The whole
// archive is read and judged before the first file is written. The failure says why.
std::optional<QString> unpackRelease(QByteArrayView archive, const QString& into);

} // namespace tovanel
