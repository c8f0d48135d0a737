#pragma once

#include "base/id_hash.h"

#include <QList>
#include <QSet>
#include <QUuid>

namespace tovanel {

// How the wait for one publisher's fresh reading ended.
struct CurrentOutcome {
    enum class Kind {
        // The reading is as new as asked; `waitedForReading` when the publisher was seen busy
        // with a reading during the wait, so a fresh model reading was waited for.
        current,
        // The time limit passed first.
        late,
        // No wait was made, or it was abandoned.
        notWaited,
    };

    Kind kind = Kind::notWaited;
    bool waitedForReading = false;

    static CurrentOutcome current(bool waitedForReading) { return { Kind::current, waitedForReading }; }
    static CurrentOutcome late() { return { Kind::late, false }; }
    static CurrentOutcome notWaited() { return {}; }

    bool operator==(const CurrentOutcome&) const = default;
};

// The result of waiting for all publishers of a reader.
struct Currency {
    IdSet late;
    // In the order the publishers were given.
    QList<QUuid> waitedFor;
    double seconds = 0;

    bool operator==(const Currency&) const = default;
};

} // namespace tovanel
