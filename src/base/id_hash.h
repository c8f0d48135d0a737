#pragma once

#include <QHash>
#include <QSet>
#include <QUuid>

#include <cstddef>

namespace tovanel {

// An id as the key of a hash or set. Qt 6.4 hashes a QUuid by XOR-ing its 32-bit words, so ids that
// are not random (made by a script or converted, differing in a few digits) fall into a handful of
// buckets and every lookup walks long chains. This key hashes all of the id's bytes with the hash's
// seed. It is an id in every other way and is made from one without a word.
struct IdKey : QUuid {
    IdKey() = default;
    IdKey(const QUuid& id) // NOLINT(google-explicit-constructor): stands wherever an id does
        : QUuid(id)
    {
    }
};

// Found for IdKey before Qt's own for QUuid.
size_t qHash(const IdKey& id, size_t seed) noexcept;

// The hashes and sets keyed by ids.
template <typename T> using IdHash = QHash<IdKey, T>;
using IdSet = QSet<IdKey>;

} // namespace tovanel
