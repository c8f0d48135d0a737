#pragma once

#include "store/key_vault.h"

#include <QString>

#include <memory>
#include <optional>

namespace tovanel {

class SecretTransport;

// The store key's item in the Secret Service. Read straight over D-Bus when the service holds it
// as one unlocked item; otherwise, and always to write it, through QtKeychain, which prompts to
// unlock and knows the other backends. Never falls back to QtKeychain's plain-text storage: a key
// kept in the clear beside the files it seals would seal nothing.
class KeychainVault final : public KeyVault {
public:
    KeychainVault(QString service, QString account);
    ~KeychainVault() override;

    // A read begun early, so that its work overlaps the rest of start-up; read() takes it up, and
    // makes its own when none was begun. prepare() makes the encrypted transport's key pair on a
    // worker thread and needs nothing of Qt; startReading() then asks the keyring its first
    // questions, which change nothing there, and needs the application object.
    void prepare();
    void startReading();

    Reading read() override;
    std::optional<Failure> write(const QByteArray& data) override;

    // The straight read alone: the item's bytes, or nothing wherever read() would ask QtKeychain.
    static std::optional<QByteArray> readStraight(const QString& service, const QString& account);
    // The item's bytes from the secret the service carried, as the keyring library stored them:
    // base64 text sealed under the transport's agreed key. Nothing unless it came for the session,
    // opens and decodes whole. What was opened is wiped once decoded.
    static std::optional<QByteArray> unpackSecret(const SecretTransport& transport, const QString& session,
        const QString& secretSession, const QByteArray& initialisationVector, const QByteArray& sealed);

private:
    QString service_;
    QString account_;
    struct Ahead;
    std::unique_ptr<Ahead> ahead_;
};

} // namespace tovanel
