// libFuzzer target for the straight read of the store key from the Secret Service: what the
// service answers is outside input. Its public value is agreed with, its secret opened with the
// agreed key and unpacked as the keyring library stored it. Whatever comes, each step refuses or
// gives exactly what the service meant, and nothing is taken from a session it was not sent for.
//
// The input is one answer of the service:
//   [flags] [length of A: 2 bytes, big-endian] [A] [length of the IV: 1 byte] [IV] [B: the rest]
// with lengths cut to what the input holds. Flags:
//   1  A is the service's private value (at most 64 bytes): the target plays the service, sends
//      the public value it makes and seals B, which carries its own padding, under the key the
//      service agrees; an IV of another length than a block, or a B of no whole blocks, is sent
//      as it is. Otherwise A is the public value as sent, and B the sealed bytes as sent.
//   2  the service sends its public value padded to the prime's length.
//   4  the secret comes for another session than the one opened.
// Our key pair is fresh for every input, as at every start, and no outcome depends on it: sealed
// bytes sent as they are would open by chance under a key the target does not know, so they are
// opened only where no key could open them (none agreed, or lengths no key opens).
#include "store/keychain_vault.h"
#include "store/secret_transport.h"

#include <QString>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

using namespace tovanel;

namespace {

constexpr int primeBytes = 128;
constexpr int blockBytes = 16;
constexpr qsizetype largestServicePrivate = 64;

struct Free {
    void operator()(BIGNUM* number) const { BN_free(number); }
    void operator()(BN_CTX* context) const { BN_CTX_free(context); }
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
    void operator()(EVP_KDF_CTX* context) const { EVP_KDF_CTX_free(context); }
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
template <typename T> using Owned = std::unique_ptr<T, Free>;

Owned<BIGNUM> number(const QByteArray& bytes)
{
    return Owned<BIGNUM>(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()), nullptr));
}

QByteArray bytesOf(const BIGNUM* value, bool padded)
{
    QByteArray bytes(padded ? primeBytes : BN_num_bytes(value), '\0');
    BN_bn2binpad(value, reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size()));
    return bytes;
}

const BIGNUM* prime()
{
    static const Owned<BIGNUM> p(BN_get_rfc2409_prime_1024(nullptr));
    return p.get();
}

// A public value the exchange may use: 1 < value < p - 1.
bool usable(const BIGNUM* value)
{
    const Owned<BIGNUM> last(BN_dup(prime()));
    BN_sub_word(last.get(), 1);
    return BN_cmp(value, BN_value_one()) > 0 && BN_cmp(value, last.get()) < 0;
}

// The service's side, as the Secret Service computes it: 2^x and, from our public value, the
// shared secret padded to the prime's length, HKDF-SHA256 with no salt and no info, 16 bytes.
struct Service {
    Owned<BN_CTX> context { BN_CTX_new() };
    Owned<BIGNUM> privateValue;

    QByteArray publicValue(bool padded) const
    {
        const Owned<BIGNUM> two(BN_new());
        const Owned<BIGNUM> value(BN_new());
        BN_set_word(two.get(), 2);
        BN_mod_exp(value.get(), two.get(), privateValue.get(), prime(), context.get());
        return bytesOf(value.get(), padded);
    }

    QByteArray key(const QByteArray& ourPublic) const
    {
        const Owned<BIGNUM> shared(BN_new());
        BN_mod_exp(shared.get(), number(ourPublic).get(), privateValue.get(), prime(), context.get());
        QByteArray secret = bytesOf(shared.get(), true);
        const Owned<EVP_KDF> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
        const Owned<EVP_KDF_CTX> derive(EVP_KDF_CTX_new(kdf.get()));
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, secret.data(), size_t(secret.size())),
            OSSL_PARAM_construct_end(),
        };
        QByteArray key(blockBytes, '\0');
        if (EVP_KDF_derive(
                derive.get(), reinterpret_cast<unsigned char*>(key.data()), size_t(key.size()), params)
            != 1)
            std::abort();
        return key;
    }

    // Whole blocks under the IV, with no padding added: the plain bytes carry their own.
    static QByteArray seal(const QByteArray& key, const QByteArray& iv, const QByteArray& plain)
    {
        const Owned<EVP_CIPHER_CTX> cipher(EVP_CIPHER_CTX_new());
        QByteArray sealed(plain.size(), '\0');
        int written = 0;
        if (EVP_EncryptInit_ex(cipher.get(), EVP_aes_128_cbc(), nullptr,
                reinterpret_cast<const unsigned char*>(key.constData()),
                reinterpret_cast<const unsigned char*>(iv.constData()))
                != 1
            || EVP_CIPHER_CTX_set_padding(cipher.get(), 0) != 1
            || EVP_EncryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(sealed.data()), &written,
                   reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()))
                != 1
            || written != plain.size())
            std::abort();
        return sealed;
    }
};

// The plain bytes without their PKCS #7 padding, or nothing when the padding is wrong.
std::optional<QByteArray> unpadded(const QByteArray& plain)
{
    const int count = plain.isEmpty() ? 0 : static_cast<unsigned char>(plain.back());
    if (count < 1 || count > blockBytes || count > plain.size())
        return std::nullopt;
    for (qsizetype i = plain.size() - count; i < plain.size(); ++i) {
        if (static_cast<unsigned char>(plain.at(i)) != count)
            return std::nullopt;
    }
    return plain.left(plain.size() - count);
}

struct Answer {
    bool serviceRole = false;
    bool padded = false;
    bool otherSession = false;
    QByteArray a;
    QByteArray iv;
    QByteArray b;
};

std::optional<Answer> answer(const uint8_t* data, size_t size)
{
    if (size < 1)
        return std::nullopt;
    Answer out;
    out.serviceRole = data[0] & 1;
    out.padded = data[0] & 2;
    out.otherSession = data[0] & 4;
    size_t at = 1;
    const auto take = [&](size_t wanted) {
        const size_t length = std::min(wanted, size - at);
        QByteArray part(reinterpret_cast<const char*>(data + at), qsizetype(length));
        at += length;
        return part;
    };
    const size_t aLength = at + 2 <= size ? size_t(data[at]) << 8 | data[at + 1] : 0;
    at = std::min(at + 2, size);
    out.a = take(aLength);
    const size_t ivLength = at < size ? data[at] : 0;
    at = std::min(at + 1, size);
    out.iv = take(ivLength);
    out.b = take(size - at);
    return out;
}

// An IV of one block and sealed bytes of whole blocks: what a key could open.
bool sealable(const Answer& given)
{
    return given.iv.size() == blockBytes && !given.b.isEmpty() && given.b.size() % blockBytes == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<Answer> given = answer(data, size);
    if (!given || (given->serviceRole && given->a.size() > largestServicePrivate))
        return 0;
    const std::unique_ptr<SecretTransport> transport = SecretTransport::make();
    if (!transport)
        std::abort();
    const QByteArray ours = transport->publicKey();
    if (ours.isEmpty() || ours.size() > primeBytes)
        std::abort();

    const QString session = QStringLiteral("/org/freedesktop/secrets/session/s1");
    const QString secretSession
        = given->otherSession ? QStringLiteral("/org/freedesktop/secrets/session/s2") : session;

    if (!given->serviceRole) {
        const bool agreed = transport->agree(given->a);
        if (agreed != usable(number(given->a).get()))
            std::abort();
        // Opened only where the outcome does not depend on our key pair: with no key agreed, or
        // with an IV or sealed bytes of a length no key opens.
        if (agreed && sealable(*given))
            return 0;
        if (transport->open(given->iv, given->b)
            || KeychainVault::unpackSecret(*transport, session, secretSession, given->iv, given->b))
            std::abort();
        return 0;
    }

    Service service;
    service.privateValue = number(given->a);
    const QByteArray servicePublic = service.publicValue(given->padded);
    const bool agreed = transport->agree(servicePublic);
    if (agreed != usable(number(servicePublic).get()))
        std::abort();
    if (!agreed)
        return 0;

    const bool whole = sealable(*given);
    const QByteArray sealed = whole ? Service::seal(service.key(ours), given->iv, given->b) : given->b;
    const std::optional<QByteArray> opened = transport->open(given->iv, sealed);
    if (opened != (whole ? unpadded(given->b) : std::optional<QByteArray>()))
        std::abort();

    const std::optional<QByteArray> unpacked
        = KeychainVault::unpackSecret(*transport, session, secretSession, given->iv, sealed);
    std::optional<QByteArray> expected;
    if (opened && !given->otherSession) {
        auto decoded = QByteArray::fromBase64Encoding(*opened, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            expected = decoded.decoded;
    }
    if (unpacked != expected)
        std::abort();
    return 0;
}
