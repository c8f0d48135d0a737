#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace tovanel {

// What the release feed offers, as its body says it.
struct ReleaseFeed {
    QString version;
    QUrl archive;
    qint64 size = 0;
    QByteArray signature;
};

// Reads the feed's body (outside data, from the network): a dotted version, the archive's address
// resolved against the feed's own, a size from 1 to archiveLimit bytes and a base64 signature.
// None when any of them is missing or malformed.
std::optional<ReleaseFeed> readReleaseFeed(const QByteArray& body, const QUrl& feed, qint64 archiveLimit);

} // namespace tovanel
