/*
 * Counts each read and write, then answers with the failure the test set or, without one, from the
 * single item slot.
 */
#include "fake_key_vault.h"

namespace tovanel {

KeyVault::Reading FakeKeyVault::read()
{
    ++reads;
    if (readFailure)
        return *readFailure;
    if (item)
        return Found { *item };
    return NotFound {};
}

std::optional<KeyVault::Failure> FakeKeyVault::write(const QByteArray& data)
{
    ++writes;
    // A refused write leaves the earlier item in place.
    if (writeFailure)
        return writeFailure;
    item = data;
    return std::nullopt;
}

} // namespace tovanel
