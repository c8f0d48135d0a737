#pragma once

#include "store/key_vault.h"

#include <QString>

namespace tovanel {

// The store key's item in the Secret Service, reached through QtKeychain. Never falls back to
// QtKeychain's plain-text storage: a key kept in the clear beside the files it seals would seal
// nothing.
class KeychainVault final : public KeyVault {
public:
    KeychainVault(QString service, QString account);

    Reading read() override;
    std::optional<Failure> write(const QByteArray& data) override;

private:
    QString service_;
    QString account_;
};

} // namespace tovanel
