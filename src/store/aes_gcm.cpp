#include "store/aes_gcm.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

// All use of OpenSSL lives in this file.

namespace tovanel {
namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

const unsigned char* bytesOf(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

unsigned char* bytesOf(QByteArray& array)
{
    return reinterpret_cast<unsigned char*>(array.data());
}

// OpenSSL counts in int; a document anywhere near 2 GiB is refused rather than cut.
constexpr qsizetype largestPlainBytes = INT_MAX - aesGcmOverheadBytes;

} // namespace

std::optional<QByteArray> secureRandomBytes(qsizetype count)
{
    if (count < 0 || count > INT_MAX)
        return std::nullopt;
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(bytesOf(bytes), int(count)) != 1)
        return std::nullopt;
    return bytes;
}

bool aesGcmSealTo(
    QByteArrayView plain, const SymmetricKey& key, const std::function<bool(QByteArrayView)>& write)
{
    if (plain.size() > largestPlainBytes)
        return false;
    const auto nonce = secureRandomBytes(aesGcmNonceBytes);
    if (!nonce)
        return false;

    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(aesGcmNonceBytes), nullptr) != 1
        || EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), bytesOf(*nonce)) != 1)
        return false;
    if (!write(*nonce))
        return false;

    // GCM is a stream mode: each piece of ciphertext is as long as its piece of plain bytes.
    constexpr qsizetype pieceBytes = 64 * 1024;
    QByteArray piece(pieceBytes, Qt::Uninitialized);
    for (qsizetype at = 0; at < plain.size(); at += pieceBytes) {
        const QByteArrayView in = plain.sliced(at, std::min(pieceBytes, plain.size() - at));
        int written = 0;
        if (EVP_EncryptUpdate(context.get(), bytesOf(piece), &written, bytesOf(in), int(in.size())) != 1
            || written != in.size() || !write(QByteArrayView(piece).first(written)))
            return false;
    }
    int finalWritten = 0;
    if (EVP_EncryptFinal_ex(context.get(), bytesOf(piece), &finalWritten) != 1 || finalWritten != 0)
        return false;
    unsigned char tag[aesGcmTagBytes];
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(aesGcmTagBytes), tag) != 1)
        return false;
    return write(QByteArrayView(tag, aesGcmTagBytes));
}

std::optional<QByteArray> aesGcmSeal(QByteArrayView plain, const SymmetricKey& key)
{
    QByteArray sealed;
    sealed.reserve(plain.size() + aesGcmOverheadBytes);
    const bool done = aesGcmSealTo(plain, key, [&sealed](QByteArrayView piece) {
        sealed.append(piece);
        return true;
    });
    if (!done)
        return std::nullopt;
    return sealed;
}

namespace {

// Opens the combined box into `out`, which may be the box's own ciphertext (GCM opens in place) but
// must not overlap it otherwise. False when it does not open.
bool openTo(QByteArrayView sealed, const SymmetricKey& key, unsigned char* out)
{
    const qsizetype plainSize = sealed.size() - aesGcmOverheadBytes;
    const unsigned char* nonce = bytesOf(sealed);
    const unsigned char* cipher = nonce + aesGcmNonceBytes;
    // Copied before anything is opened, as `out` may be the ciphertext. Only read by OpenSSL, but
    // its control call takes a non-const pointer.
    QByteArray tag(reinterpret_cast<const char*>(cipher + plainSize), aesGcmTagBytes);

    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(aesGcmNonceBytes), nullptr) != 1
        || EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) != 1)
        return false;

    int written = 0;
    if (plainSize > 0) {
        if (EVP_DecryptUpdate(context.get(), out, &written, cipher, int(plainSize)) != 1)
            return false;
    }
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(aesGcmTagBytes), bytesOf(tag)) != 1)
        return false;
    int finalWritten = 0;
    // The tag is checked here: a changed byte anywhere, or another key, fails.
    if (EVP_DecryptFinal_ex(context.get(), out + written, &finalWritten) != 1)
        return false;
    return written + finalWritten == plainSize;
}

bool openable(qsizetype sealedSize)
{
    return sealedSize >= aesGcmOverheadBytes && sealedSize <= INT_MAX;
}

} // namespace

std::optional<QByteArray> aesGcmOpen(QByteArrayView sealed, const SymmetricKey& key)
{
    if (!openable(sealed.size()))
        return std::nullopt;
    QByteArray plain(sealed.size() - aesGcmOverheadBytes, Qt::Uninitialized);
    if (!openTo(sealed, key, bytesOf(plain)))
        return std::nullopt;
    return plain;
}

std::optional<QByteArray> aesGcmOpen(QByteArray&& sealed, const SymmetricKey& key)
{
    if (!openable(sealed.size()))
        return std::nullopt;
    const qsizetype plainSize = sealed.size() - aesGcmOverheadBytes;
    unsigned char* cipher = bytesOf(sealed) + aesGcmNonceBytes;
    if (!openTo(sealed, key, cipher))
        return std::nullopt;
    std::memmove(sealed.data(), cipher, size_t(plainSize));
    sealed.truncate(plainSize);
    return std::move(sealed);
}

} // namespace tovanel
