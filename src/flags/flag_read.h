#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace tovanel {

// A flag that a behavior's instructions or rules read from the behavior that publishes it.
// Names are held in normal form when the read comes from a reference.
struct FlagRead {
    // Absent: the reader's own project, unless `anywhere`.
    std::optional<QString> project;
    QString behavior;
    QString flag;
    // A behavior of that name in any project may publish it.
    bool anywhere = false;

    // The read's identity: "*" or the project, then behavior and flag, each folded, joined by "|".
    QString key() const;

    // How the read is shown and written into English texts; renames rewrite through this form.
    QString written() const;

    // Reads that differ only in the case, spacing or punctuation of their names are one read.
    bool operator==(const FlagRead& other) const { return key() == other.key(); }
};

inline size_t qHash(const FlagRead& read, size_t seed = 0)
{
    return qHash(read.key(), seed);
}

} // namespace tovanel
