#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tovanel {

// The checks a downloaded release passes before any of it is unpacked or run.
namespace ReleaseCheck {

// What the release's Ed25519 signature covers: a fixed label, the version the feed declares, and
// the archive's exact bytes, so a signature made for one version never vouches for another.
QByteArray signedMessage(const QString& version, QByteArrayView archive);

// Whether signature (64 bytes) is a valid Ed25519 signature of signedMessage(version, archive)
// under publicKey, the base64 text of a raw 32-byte key. Any doubt (a malformed key or signature,
// an OpenSSL failure) is a refusal; the failure says why.
std::optional<QString> verify(
    const QString& publicKey, const QString& version, QByteArrayView archive, QByteArrayView signature);

} // namespace ReleaseCheck

} // namespace tovanel
