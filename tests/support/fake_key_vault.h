#pragma once

#include "store/key_vault.h"

#include <optional>

namespace tovanel {

// A keyring with one item slot, answering at once. A set readFailure stands for a locked keyring or
// a missing keyring service; writeFailure for a keyring that refuses to add the item.
class FakeKeyVault final : public KeyVault {
public:
    std::optional<QByteArray> item;
    std::optional<Failure> readFailure;
    std::optional<Failure> writeFailure;
    int reads = 0;
    int writes = 0;

    Reading read() override;
    std::optional<Failure> write(const QByteArray& data) override;
};

} // namespace tovanel
