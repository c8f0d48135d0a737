#include "base/id_hash.h"

#include <cstring>

namespace tovanel {

namespace {

// The finaliser of MurmurHash3: every bit of the input moves every bit of the output.
quint64 mixed(quint64 x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

} // namespace

size_t qHash(const IdKey& id, size_t seed) noexcept
{
    // The fields one after another, as the id's 16 bytes; no padding lies between them. The two
    // halves are mixed one into the other, so that a digit changed anywhere moves the whole hash;
    // a general hash of bytes (qHashBits) cost several times as much for the same spread.
    unsigned char bytes[16];
    std::memcpy(bytes, &id.data1, 4);
    std::memcpy(bytes + 4, &id.data2, 2);
    std::memcpy(bytes + 6, &id.data3, 2);
    std::memcpy(bytes + 8, id.data4, 8);
    quint64 high = 0;
    quint64 low = 0;
    std::memcpy(&high, bytes, 8);
    std::memcpy(&low, bytes + 8, 8);
    return size_t(mixed(low ^ mixed(high ^ quint64(seed))));
}

} // namespace tovanel
