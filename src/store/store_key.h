#pragma once

#include "base/result.h"
#include "store/key_vault.h"
#include "store/symmetric_key.h"

#include <QString>

namespace tovanel {

namespace StoreKey {

// The keyring item: the application id with ".store", and the account "store".
QString service();
QString account();

struct Loaded {
    SymmetricKey key;
    // This call made the key: there was no item before.
    bool created = false;

    bool operator==(const Loaded&) const = default;
};

struct Failure {
    enum class Kind {
        // The keyring refused or could not be reached; status and message are its own.
        keychain,
        // The item exists but does not hold a key; foundBytes is how much it holds.
        wrongLength,
        // No item exists and no random key could be made.
        noRandomKey,
    };
    Kind kind = Kind::keychain;
    qint32 status = 0;
    QString message;
    qsizetype foundBytes = 0;

    // The text shown to the user under "Tovanel cannot open what it keeps".
    QString description() const;

    bool operator==(const Failure&) const = default;
};

// Reads the key from the vault, or makes and stores one when, and only when, the vault answers
// that no item exists. Every other answer fails and leaves the keyring as it was: a new key would
// orphan every file sealed with the old one.
Result<Loaded, Failure> loadOrCreate(KeyVault& vault);

} // namespace StoreKey

} // namespace tovanel
