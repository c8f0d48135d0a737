/*
 * Makes keys from stored or random bytes; both ways pass the length check in fromBytes, so a short
 * or long input never becomes a key.
 */
#include "store/symmetric_key.h"

#include "store/aes_gcm.h"

#include <algorithm>

namespace tovanel {

std::optional<SymmetricKey> SymmetricKey::fromBytes(QByteArrayView bytes)
{
    if (bytes.size() != size)
        return std::nullopt;
    SymmetricKey key;
    // The check above keeps this copy inside the 32-byte array.
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(key.bytes_.data()));
    return key;
}

std::optional<SymmetricKey> SymmetricKey::random()
{
    const auto bytes = secureRandomBytes(size);
    if (!bytes)
        return std::nullopt;
    return fromBytes(*bytes);
}

QByteArray SymmetricKey::bytes() const
{
    return QByteArray(reinterpret_cast<const char*>(bytes_.data()), size);
}

} // namespace tovanel
