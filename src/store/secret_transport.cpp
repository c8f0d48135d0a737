/*
 * Agrees a one-off AES-128 key with the Secret Service by Diffie-Hellman, so that a stored secret
 * crosses the bus encrypted, and opens what arrives under it. The order is fixed: make() generates
 * the key pair, publicKey() gives the half to send in OpenSession, agree() turns the service's
 * half into the AES key, and open() refuses until that has succeeded. All of them work on one Keys
 * object. OpenSSL failures come back as null, empty or false, which lets KeychainVault turn to the
 * keyring library instead.
 */
#include "store/secret_transport.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/dh.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/param_build.h>

#include <climits>

namespace tovanel {
namespace {

// One deleter for each OpenSSL type used here. unique_ptr skips it for null, so the result of a
// failed call can be held first and tested later, several at a time.
struct Free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
    void operator()(EVP_KDF_CTX* context) const { EVP_KDF_CTX_free(context); }
    void operator()(BIGNUM* number) const { BN_free(number); }
    void operator()(OSSL_PARAM_BLD* builder) const { OSSL_PARAM_BLD_free(builder); }
    void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};
template <typename T> using Owned = std::unique_ptr<T, Free>;

constexpr int aesKeyBytes = 16;
constexpr int aesBlockBytes = 16;
constexpr int privateKeyBits = 256;

// The group's prime and generator, with the public value when one is given.
Owned<EVP_PKEY> groupKey(const BIGNUM* publicValue)
{
    const Owned<BIGNUM> prime(BN_get_rfc2409_prime_1024(nullptr));
    const Owned<BIGNUM> generator(BN_new());
    const Owned<OSSL_PARAM_BLD> builder(OSSL_PARAM_BLD_new());
    // The builder keeps pointers to the numbers pushed, not copies, so they must live until
    // OSSL_PARAM_BLD_to_param has run.
    if (!prime || !generator || !builder || BN_set_word(generator.get(), 2) != 1
        || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_P, prime.get()) != 1
        || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_G, generator.get()) != 1
        || (publicValue && OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, publicValue) != 1))
        return nullptr;
    const Owned<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(builder.get()));
    const Owned<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
    EVP_PKEY* key = nullptr;
    // Without a public value the key carries only the group, which is enough to generate a pair
    // from; with one it can serve as the peer of a derivation.
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1
        || EVP_PKEY_fromdata(
               context.get(), &key, publicValue ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEY_PARAMETERS, params.get())
            != 1)
        return nullptr;
    return Owned<EVP_PKEY>(key);
}

// RFC 5869 with the default salt (zeros of the hash's length, which HMAC treats as no key) and no
// info.
bool hkdfSha256(const QByteArray& secret, unsigned char* out, size_t outBytes)
{
    const Owned<EVP_KDF> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    const Owned<EVP_KDF_CTX> context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    if (!context)
        return false;
    // A writable array because the OSSL_PARAM constructor takes a plain char*; the length 0 passed
    // with it makes OpenSSL measure the string.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_KEY, const_cast<char*>(secret.constData()), size_t(secret.size())),
        OSSL_PARAM_construct_end(),
    };
    // The output length picks how much is kept: for a 16-byte key, the first half of the single
    // 32-byte SHA-256 block that the expansion yields.
    return EVP_KDF_derive(context.get(), out, outBytes, params) == 1;
}

} // namespace

// aesKey means something only while agreed is true.
struct SecretTransport::Keys {
    Owned<EVP_PKEY> pair;
    unsigned char aesKey[aesKeyBytes] = {};
    bool agreed = false;

    // OPENSSL_cleanse rather than memset, which the compiler may drop for memory about to die.
    ~Keys() { OPENSSL_cleanse(aesKey, sizeof aesKey); }
};

SecretTransport::SecretTransport(std::unique_ptr<Keys> keys)
    : keys_(std::move(keys))
{
}

// Defined here because Keys is complete only in this file, and unique_ptr needs the complete type
// to delete it.
SecretTransport::~SecretTransport() = default;

// Touches no shared state of ours, so prepare() can run it on a worker thread. Null on failure,
// and ask() then puts no questions.
std::unique_ptr<SecretTransport> SecretTransport::make()
{
    const Owned<EVP_PKEY> group = groupKey(nullptr);
    const Owned<EVP_PKEY_CTX> context(
        group ? EVP_PKEY_CTX_new_from_pkey(nullptr, group.get(), nullptr) : nullptr);
    // The group is a safe prime of about 80 bits' strength; an exponent of twice that many bits
    // loses none of it (RFC 3526, RFC 7919) and costs a fraction of a full-length one, twice, on
    // the way to the main window.
    int privateBits = privateKeyBits;
    // The parameter holds the address of privateBits, not its value, and can be set only after
    // keygen_init has chosen the operation.
    const OSSL_PARAM length[] = {
        OSSL_PARAM_construct_int(OSSL_PKEY_PARAM_DH_PRIV_LEN, &privateBits),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY* pair = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1
        || EVP_PKEY_CTX_set_params(context.get(), length) != 1 || EVP_PKEY_keygen(context.get(), &pair) != 1)
        return nullptr;
    auto keys = std::make_unique<Keys>();
    keys->pair.reset(pair);
    return std::unique_ptr<SecretTransport>(new SecretTransport(std::move(keys)));
}

// Big-endian without leading zeros: usually 128 bytes for this group, but 127 when the top byte
// happens to be zero.
QByteArray SecretTransport::publicKey() const
{
    BIGNUM* value = nullptr;
    if (EVP_PKEY_get_bn_param(keys_->pair.get(), OSSL_PKEY_PARAM_PUB_KEY, &value) != 1)
        return {};
    const Owned<BIGNUM> owned(value);
    QByteArray bytes(BN_num_bytes(value), Qt::Uninitialized);
    BN_bn2bin(value, reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

bool SecretTransport::agree(const QByteArray& servicePublicKey)
{
    // Cleared first, so that a failed second agreement cannot leave open() working with the
    // earlier key.
    keys_->agreed = false;
    if (servicePublicKey.isEmpty() || servicePublicKey.size() > INT_MAX)
        return false;
    const Owned<BIGNUM> value(BN_bin2bn(reinterpret_cast<const unsigned char*>(servicePublicKey.constData()),
        int(servicePublicKey.size()), nullptr));
    const Owned<EVP_PKEY> peer = value ? groupKey(value.get()) : nullptr;
    const Owned<EVP_PKEY_CTX> context(
        peer ? EVP_PKEY_CTX_new_from_pkey(nullptr, keys_->pair.get(), nullptr) : nullptr);
    // Padded to the prime's length, as the service pads it before deriving the key: unpadded, one
    // exchange in 256 would agree a different key.
    size_t length = 0;
    // With no output buffer, EVP_PKEY_derive only reports the size needed, here the prime's 128
    // bytes.
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 || EVP_PKEY_CTX_set_dh_pad(context.get(), 1) != 1
        || EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1
        || EVP_PKEY_derive(context.get(), nullptr, &length) != 1 || length == 0 || length > INT_MAX)
        return false;
    QByteArray shared(qsizetype(length), '\0');
    const bool derived
        = EVP_PKEY_derive(context.get(), reinterpret_cast<unsigned char*>(shared.data()), &length) == 1;
    shared.resize(qsizetype(length));
    // The key is derived only from a completed exchange, but the shared secret is wiped on either
    // outcome.
    keys_->agreed = derived && hkdfSha256(shared, keys_->aesKey, sizeof keys_->aesKey);
    OPENSSL_cleanse(shared.data(), size_t(shared.size()));
    return keys_->agreed;
}

std::optional<QByteArray> SecretTransport::open(
    const QByteArray& initialisationVector, const QByteArray& sealed) const
{
    // Padded CBC output is a whole, non-zero number of blocks: 44 bytes of text arrive as 48. The
    // upper limit keeps the lengths within the int that OpenSSL takes.
    if (!keys_->agreed || initialisationVector.size() != aesBlockBytes || sealed.isEmpty()
        || sealed.size() % aesBlockBytes != 0 || sealed.size() > INT_MAX - aesBlockBytes)
        return std::nullopt;
    const Owned<EVP_CIPHER_CTX> context(EVP_CIPHER_CTX_new());
    // One block more than the input, the room OpenSSL asks for when decrypting.
    QByteArray plain(sealed.size() + aesBlockBytes, '\0');
    int written = 0;
    int last = 0;
    // Update holds back the last block until Final has checked and removed its padding. For 48
    // sealed bytes, written is 32 and last is 12, so Final must write behind what Update wrote.
    const bool opened = context
        && EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, keys_->aesKey,
               reinterpret_cast<const unsigned char*>(initialisationVector.constData()))
            == 1
        && EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
               reinterpret_cast<const unsigned char*>(sealed.constData()), int(sealed.size()))
            == 1
        && EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + written, &last)
            == 1;
    // Blocks decrypted before the failure may already be in the buffer.
    if (!opened) {
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        return std::nullopt;
    }
    // Wiped before the resize, while size() still covers the tail: 20 of 64 bytes in the same
    // example. The text itself is left for the caller to wipe, as unpackSecret does.
    OPENSSL_cleanse(plain.data() + written + last, size_t(plain.size() - written - last));
    plain.resize(written + last);
    return plain;
}

} // namespace tovanel
