#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace tovanel {

// The one item of the desktop's keyring that holds the store key. Behind this interface so that
// key handling is tested without a keyring; the real one is KeychainVault.
class KeyVault {
public:
    struct Found {
        QByteArray data;
        bool operator==(const Found&) const = default;
    };
    // The keyring answered, and it holds no such item. Only this answer may lead to a new key.
    struct NotFound {
        bool operator==(const NotFound&) const = default;
    };
    // Anything else: a locked keyring, no keyring service, a refusal.
    struct Failure {
        // The keyring library's own code for the failure.
        qint32 status = 0;
        // Its message, as it gives it; may be empty.
        QString message;
        bool operator==(const Failure&) const = default;
    };
    using Reading = std::variant<Found, NotFound, Failure>;

    virtual ~KeyVault() = default;

    // Both wait until the keyring has answered.
    virtual Reading read() = 0;
    virtual std::optional<Failure> write(const QByteArray& data) = 0;
};

} // namespace tovanel
