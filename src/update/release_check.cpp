/*
 * Builds the bytes a release signature covers and checks that signature with OpenSSL; verify
 * returns nothing on success and a message on refusal.
 */
#include "update/release_check.h"

#include "text/l10n.h"

#include <openssl/evp.h>

#include <memory>

namespace tovanel {

namespace ReleaseCheck {

namespace {

constexpr qsizetype keyBytes = 32;
constexpr qsizetype signatureBytes = 64;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

QString refused()
{
    return L10n::text(QStringLiteral("The update's signature does not match."));
}

} // namespace

// The signing side must build exactly these bytes: for version "1.2.0" the label line, "1.2.0", a
// newline, then the archive.
QByteArray signedMessage(const QString& version, QByteArrayView archive)
{
    QByteArray message("Tovanel release\n");
    message += version.toUtf8();
    message += '\n';
    message += archive;
    return message;
}

std::optional<QString> verify(
    const QString& publicKey, const QString& version, QByteArrayView archive, QByteArrayView signature)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        publicKey.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The length has to match here because OpenSSL is told that this buffer holds keyBytes bytes.
    if (!decoded || decoded.decoded.size() != keyBytes)
        return L10n::text(QStringLiteral("This build's update key is not readable."));
    if (signature.size() != signatureBytes)
        return refused();
    const std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
        reinterpret_cast<const unsigned char*>(decoded.decoded.constData()), keyBytes));
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // No digest is named because Ed25519 hashes the message itself; OpenSSL takes that message in
    // a single call, hence the one joined buffer below.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return refused();
    const QByteArray message = signedMessage(version, archive);
    const int verdict
        = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
            signature.size(), reinterpret_cast<const unsigned char*>(message.constData()), message.size());
    // EVP_DigestVerify gives 1 for a match, 0 for a mismatch and possibly a negative value for an
    // error, so a plain truth test would accept an error.
    if (verdict != 1)
        return refused();
    return std::nullopt;
}

} // namespace ReleaseCheck

} // namespace tovanel
