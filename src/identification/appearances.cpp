#include "identification/appearances.h"

namespace tovanel::Appearances {

Outcome follow(const QList<Tracked>& previous, const QList<Found>& found, qint64 nowMs, bool asNew)
{
    Outcome outcome;
    QList<Tracked> unmatched = asNew ? QList<Tracked>() : previous;
    for (const Found& object : found) {
        const qsizetype k = outcome.tracked.size();
        qsizetype match = -1;
        for (qsizetype i = 0; i < unmatched.size(); ++i) {
            if (unmatched.at(i).found.sameObject(object)) {
                match = i;
                break;
            }
        }
        if (match < 0) {
            outcome.tracked.append(Tracked { object, std::nullopt, 0, {} });
            outcome.new_.append(k);
            continue;
        }

        Tracked tracked = unmatched.takeAt(match);
        const int was = tracked.found.rule;
        tracked.found = object;
        if (object.rule != was) {
            tracked.actedAtMs.reset();
            tracked.tries = 0;
        }
        if (object.rule >= 1) {
            if (object.rule == was) {
                if (tracked.actedAtMs && tracked.tries < triesKept
                    && nowMs - *tracked.actedAtMs >= againAfterMs)
                    outcome.again.append(k);
            } else if (!tracked.acted.contains(object.rule)) {
                outcome.meets.append(k);
            }
        }
        outcome.tracked.append(std::move(tracked));
    }
    return outcome;
}

} // namespace tovanel::Appearances
