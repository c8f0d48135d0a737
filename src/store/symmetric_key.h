#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <optional>

namespace tovanel {

// The 256-bit key that seals everything in the data folder.
class SymmetricKey {
public:
    static constexpr qsizetype size = 32;

    // Exactly 32 bytes, or none.
    static std::optional<SymmetricKey> fromBytes(QByteArrayView bytes);
    // A fresh key from the system's secure random source; none when that source fails.
    static std::optional<SymmetricKey> random();

    const unsigned char* data() const { return bytes_.data(); }
    // The raw bytes, for the keyring item that keeps them.
    QByteArray bytes() const;

    bool operator==(const SymmetricKey&) const = default;

private:
    SymmetricKey() = default;

    std::array<unsigned char, size> bytes_ {};
};

} // namespace tovanel
