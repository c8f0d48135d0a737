#pragma once

#include "capture/signature.h"

#include <QList>

#include <limits>
#include <optional>

namespace tovanel {

// One watch's memory of the pictures it judged and sent, which answers look by look whether a
// snapshot is news. A picture is news once it has settled (it looks like the snapshot before it,
// or like one of the few before that), or at every third look while it keeps changing. A
// translation gate never sends a picture like one of its last 8 sent; an identification gate
// (returnsAreNews) never re-sends its very last one, and re-sends an older one only after it has
// stayed a while, so a flicker between two pictures does not make the same objects news again.
struct ChangeGate {
    bool returnsAreNews = false;
    // The last judged signature.
    std::optional<Signature> previous;
    // The last judged signatures, oldest first, at most 4; the newest is `previous`.
    QList<Signature> lately;
    // Signatures recorded as sent, oldest first, at most 8, no two alike.
    QList<Signature> sent;
    std::optional<Signature> lastSent;
    // Looks counted since the count was last reset.
    int unsettled = 0;
    // Consecutive judged snapshots that looked like the one before them.
    int still = 0;
    // Length, in looks, of the run of alike snapshots that the last change ended.
    int lastRun = std::numeric_limits<int>::max();

    static ChangeGate fresh(bool returnsAreNews)
    {
        ChangeGate gate;
        gate.returnsAreNews = returnsAreNews;
        return gate;
    }

    // Whether the snapshot is news to be sent now; a true answer has recorded it as sent already.
    bool admit(const Signature& signature);
    // Records a signature as sent, also one the gate did not pass.
    void noteSent(const Signature& signature);
    // Takes back a send after the model failed on it, so the picture can be sent again.
    void forget(const Signature& signature);
    // Whether a picture like this one is among those recorded as sent.
    bool knows(const Signature& signature) const;

    bool operator==(const ChangeGate&) const = default;
};

} // namespace tovanel
