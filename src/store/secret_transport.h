#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

namespace tovanel {

// The Secret Service's encrypted transport, "dh-ietf1024-sha256-aes128-cbc-pkcs7": a Diffie-Hellman
// exchange in the 1024-bit group of RFC 2409 (generator 2), HKDF-SHA256 without salt or info from the
// shared secret to a 128-bit key, and each secret sealed with AES-128-CBC and PKCS #7 padding under an
// initialisation vector of its own. Only the opening direction is needed: the key is written through
// the keyring library.
class SecretTransport {
public:
    // A fresh key pair; nothing when the system could not make one.
    static std::unique_ptr<SecretTransport> make();
    ~SecretTransport();

    // Ours, as the service expects it: the public value's bytes, most significant first.
    QByteArray publicKey() const;
    // Agrees the AES key with the service's public value; false when that value is unusable.
    bool agree(const QByteArray& servicePublicKey);
    // A secret the service sealed under the agreed key; nothing when it does not open.
    std::optional<QByteArray> open(const QByteArray& initialisationVector, const QByteArray& sealed) const;

    struct Keys;

private:
    explicit SecretTransport(std::unique_ptr<Keys> keys);
    std::unique_ptr<Keys> keys_;
};

} // namespace tovanel
