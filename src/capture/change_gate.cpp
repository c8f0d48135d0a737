#include "capture/change_gate.h"

#include <algorithm>

namespace tovanel {

namespace {

constexpr qsizetype latelyKept = 4;
constexpr qsizetype sentKept = 8;
// A picture that keeps changing is still sent at every this many looks.
constexpr int changingEvery = 3;

bool anyLike(const QList<Signature>& list, const Signature& signature)
{
    return std::any_of(
        list.cbegin(), list.cend(), [&](const Signature& s) { return s.looksLike(signature); });
}

} // namespace

bool ChangeGate::admit(const Signature& s)
{
    bool same = false;
    if (previous) {
        same = previous->looksLike(s);
        if (same) {
            ++still;
        } else {
            lastRun = still + 1;
            still = 0;
        }
    }

    // The judged ones before `previous`: a picture that flips back to what it showed a moment
    // ago counts as settled.
    bool seenLately = false;
    for (qsizetype i = 0; i + 1 < lately.size() && !seenLately; ++i)
        seenLately = lately[i].looksLike(s);

    const auto send = [&] {
        if (!returnsAreNews && anyLike(sent, s))
            return false;
        noteSent(s);
        return true;
    };
    const auto count = [&] {
        ++unsettled;
        if (unsettled < changingEvery)
            return false;
        unsettled = 0;
        return send();
    };

    bool news = false;
    if (!returnsAreNews) {
        if (same || seenLately) {
            unsettled = 0;
            news = send();
        } else {
            news = count();
        }
    } else if (lastSent && lastSent->looksLike(s)) {
        news = false;
    } else if (anyLike(sent, s)) {
        // A return to an earlier sent picture must stay: longer when what it replaced was brief,
        // since a brief picture in between is more likely a flicker than a real change.
        news = lastRun > 2 ? still >= 2 : still >= 4;
        if (news)
            noteSent(s);
    } else if (same || seenLately) {
        unsettled = 0;
        news = send();
    } else {
        news = count();
    }

    previous = s;
    lately.append(s);
    while (lately.size() > latelyKept)
        lately.removeFirst();
    return news;
}

void ChangeGate::noteSent(const Signature& s)
{
    sent.removeIf([&](const Signature& kept) { return kept.looksLike(s); });
    sent.append(s);
    while (sent.size() > sentKept)
        sent.removeFirst();
    lastSent = s;
}

void ChangeGate::forget(const Signature& s)
{
    sent.removeIf([&](const Signature& kept) { return kept.looksLike(s); });
    if (lastSent && lastSent->looksLike(s))
        lastSent.reset();
}

bool ChangeGate::knows(const Signature& s) const
{
    return anyLike(sent, s);
}

} // namespace tovanel
