#pragma once

#include "identification/found.h"

#include <QList>
#include <QSet>
#include <QtGlobal>

#include <optional>

namespace tovanel {

// A found object followed from look to look, with what was learnt about acting on it. Times are
// monotonic milliseconds, like every time a watch keeps. Memory only.
struct Tracked {
    // As last seen.
    Found found;
    // When its rule was last acted on; none until then, and again after its rule number changes.
    std::optional<qint64> actedAtMs;
    // Acts under its current rule.
    int tries = 0;
    // The rule numbers already acted on for it; never emptied while it is followed.
    QSet<int> acted;
    // Its further try came due and was reacted to: no other is planned until acting reports on it
    // again. Otherwise an object left on screen that nothing was queued for (Act off, its flags not
    // allowing, the queue full) would make every look due, each asking the model once more.
    bool retrySpent = false;

    bool operator==(const Tracked&) const = default;
};

// Pairs each look's objects with those followed so far, so that an object is acted on once rather
// than at every look, and tried again a few times when an act did not take.
namespace Appearances {

// An object still there this long after an act under the same rule may be tried again…
constexpr qint64 againAfterMs = 10'000;
// …while it has been tried fewer than this many times.
constexpr int triesKept = 3;

struct Outcome {
    // One per object of this look, in its order.
    QList<Tracked> tracked;
    // Indices into `tracked`, each increasing, no index in two lists: objects that just appeared
    // (`new`, a C++ keyword), those still there under the same rule after an act, and those that
    // now meet a rule not yet acted on for them.
    QList<qsizetype> new_;
    QList<qsizetype> again;
    QList<qsizetype> meets;

    bool operator==(const Outcome&) const = default;
};

// `asNew` treats every object as just appeared, forgetting every act.
Outcome follow(const QList<Tracked>& previous, const QList<Found>& found, qint64 nowMs, bool asNew);

} // namespace Appearances

} // namespace tovanel
