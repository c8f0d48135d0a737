/*
 * Groups pending calls by due time and arms one timer beneath for a group. A request joins or
 * opens the group for its time, and the timer's arrival runs the group's calls in turn. moments_
 * holds the calls by time, while dueOf_ leads from an id to its time for cancelling.
 */
#include "base/shared_wakeups.h"

namespace tovanel {

SharedWakeups::SharedWakeups(Clock& beneath)
    : beneath_(beneath)
{
}

SharedWakeups::~SharedWakeups()
{
    // The callbacks beneath hold `this`, so they must not outlive it.
    for (const auto& [due, moment] : moments_)
        beneath_.cancelTimer(moment.beneath);
}

qint64 SharedWakeups::monotonicMs() const
{
    return beneath_.monotonicMs();
}

QDateTime SharedWakeups::wallNow() const
{
    return beneath_.wallNow();
}

Clock::TimerId SharedWakeups::callAt(qint64 dueMs, std::function<void()> fn)
{
    const TimerId id = ++lastId_;
    Moment& moment = moments_[dueMs];
    // Zero marks a moment the lookup just created: two calls due at 500 arm one timer.
    if (moment.beneath == 0)
        moment.beneath = beneath_.callAt(dueMs, [this, dueMs] { arrived(dueMs); });
    moment.calls.emplace_back(id, std::move(fn));
    dueOf_.emplace(id, dueMs);
    return id;
}

void SharedWakeups::cancelTimer(TimerId id)
{
    // An id that already ran or was cancelled isn't found, so cancelling it does nothing.
    const auto due = dueOf_.find(id);
    if (due == dueOf_.end())
        return;
    const auto moment = moments_.find(due->second);
    dueOf_.erase(due);
    if (moment == moments_.end())
        return;
    std::erase_if(moment->second.calls, [id](const auto& call) { return call.first == id; });
    if (moment->second.calls.empty()) {
        beneath_.cancelTimer(moment->second.beneath);
        moments_.erase(moment);
    }
}

void SharedWakeups::arrived(qint64 dueMs)
{
    // One call at a time, each looked up again: a call may cancel another of the same moment (a
    // loop that ends another), or ask for this moment anew.
    for (;;) {
        const auto found = moments_.find(dueMs);
        if (found == moments_.end())
            return;
        std::vector<std::pair<TimerId, std::function<void()>>>& calls = found->second.calls;
        if (calls.empty()) {
            moments_.erase(found);
            return;
        }
        // Moved out first, since the call may change this list or erase its moment while running.
        std::pair<TimerId, std::function<void()>> call = std::move(calls.front());
        calls.erase(calls.begin());
        if (calls.empty())
            moments_.erase(found);
        dueOf_.erase(call.first);
        call.second();
    }
}

} // namespace tovanel
