/*
 * Turns the feed's JSON body into a ReleaseFeed, or into nothing when its version, size or
 * signature text fails the tests.
 */
#include "update/release_feed.h"

#include "base/app_info.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tovanel {

std::optional<ReleaseFeed> readReleaseFeed(const QByteArray& body, const QUrl& feed, qint64 archiveLimit)
{
    // A body that is no JSON object gives an empty object here, whose missing size reads as -1 and
    // is refused below.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    ReleaseFeed release;
    release.version = object.value(QLatin1String("version")).toString();
    release.archive = feed.resolved(QUrl(object.value(QLatin1String("archive")).toString()));
    release.size = object.value(QLatin1String("size")).toInteger(-1);
    const auto signature
        = QByteArray::fromBase64Encoding(object.value(QLatin1String("signature")).toString().toLatin1(),
            QByteArray::AbortOnBase64DecodingErrors);
    if (!AppInfo::parts(release.version) || release.size <= 0 || release.size > archiveLimit || !signature)
        return std::nullopt;
    release.signature = signature.decoded;
    return release;
}

} // namespace tovanel
