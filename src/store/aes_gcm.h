#pragma once

#include "store/symmetric_key.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <optional>

namespace tovanel {

// AES-256-GCM in its combined form: a 12-byte random nonce, the ciphertext (as long as the plain
// bytes) and the 16-byte tag, with no associated data. This is the whole format of a sealed file,
// so files stay readable by any standard implementation holding the key.
inline constexpr qsizetype aesGcmNonceBytes = 12;
inline constexpr qsizetype aesGcmTagBytes = 16;
inline constexpr qsizetype aesGcmOverheadBytes = aesGcmNonceBytes + aesGcmTagBytes;

// Seals under a fresh random nonce; none when no random nonce or no box can be had.
std::optional<QByteArray> aesGcmSeal(QByteArrayView plain, const SymmetricKey& key);
// The same box handed to write in pieces of at most 64 KiB, so that a large document is never held
// twice in memory. False when sealing fails or write returns false; write may have had some pieces.
bool aesGcmSealTo(
    QByteArrayView plain, const SymmetricKey& key, const std::function<bool(QByteArrayView)>& write);
// The plain bytes of a combined box; none when it is too short, was changed or was sealed with
// another key.
std::optional<QByteArray> aesGcmOpen(QByteArrayView sealed, const SymmetricKey& key);
// The same, opened inside the sealed bytes' own buffer: a large document is then not held twice,
// and no fresh memory is touched for its plain bytes.
std::optional<QByteArray> aesGcmOpen(QByteArray&& sealed, const SymmetricKey& key);

// Bytes from the system's secure random source (OpenSSL's DRBG); none when it fails.
std::optional<QByteArray> secureRandomBytes(qsizetype count);

} // namespace tovanel
