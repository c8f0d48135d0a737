#include "compute/turn_queue.h"

#include "base/clock.h"

namespace tovanel {

Turn Turn::user(qint64 number)
{
    Turn turn;
    turn.held_ = number;
    return turn;
}

Turn Turn::behavior(StandingFn standing)
{
    Turn turn;
    turn.held_ = std::move(standing);
    return turn;
}

Turn Turn::deadline(const QDateTime& deadline, double share)
{
    return behavior([standing = Standing { deadline, share }] { return standing; });
}

qint64 Turn::number() const
{
    const auto* number = std::get_if<qint64>(&held_);
    return number ? *number : 0;
}

Turn::Standing Turn::standing() const
{
    const auto* fn = std::get_if<StandingFn>(&held_);
    return fn && *fn ? (*fn)() : Standing {};
}

struct TurnQueue::Waiter {
    quint64 id = 0;
    Turn turn;
    std::coroutine_handle<> handle;
    // Resumed to proceed (true) or let go (false).
    bool granted = false;
    bool resumed = false;
};

// Suspends the acquiring task until release() or drop() resumes it, exactly once.
class TurnQueue::Awaiter {
public:
    Awaiter(TurnQueue& queue, QString key, std::shared_ptr<Waiter> waiter)
        : queue_(queue)
        , key_(std::move(key))
        , waiter_(std::move(waiter))
    {
    }
    Awaiter(const Awaiter& other) = default;
    Awaiter& operator=(const Awaiter&) = delete;
    // A task destroyed while it waits leaves the list, so nobody resumes a dead frame.
    ~Awaiter()
    {
        if (suspended_ && !waiter_->resumed) {
            auto it = queue_.waiting_.find(key_);
            if (it != queue_.waiting_.end())
                it->removeIf([id = waiter_->id](const auto& w) { return w->id == id; });
        }
    }

    bool await_ready() const noexcept { return waiter_->resumed; }
    void await_suspend(std::coroutine_handle<> handle) noexcept
    {
        suspended_ = true;
        waiter_->handle = handle;
    }
    bool await_resume() const noexcept { return waiter_->granted; }

private:
    TurnQueue& queue_;
    QString key_;
    std::shared_ptr<Waiter> waiter_;
    bool suspended_ = false;
};

TurnQueue::TurnQueue(Clock& clock)
    : clock_(clock)
{
}

TurnQueue::~TurnQueue() = default;

QCoro::Task<bool> TurnQueue::acquire(QString key, Limit limit, Turn turn, CancelToken cancel)
{
    if (cancel.isCancelled())
        co_return false;
    if (waiting_.value(key).isEmpty() && running_.value(key, 0) < limit()) {
        ++running_[key];
        co_return true;
    }
    auto waiter = std::make_shared<Waiter>();
    waiter->id = ++lastId_;
    waiter->turn = std::move(turn);
    waiting_[key].append(waiter);
    const auto callback = cancel.onCancel([this, id = waiter->id, key] { drop(id, key); });
    const bool granted = co_await Awaiter(*this, key, waiter);
    cancel.removeCallback(callback);
    co_return granted;
}

void TurnQueue::release(const QString& key, int limit)
{
    int& count = running_[key];
    count = std::max(0, count - 1);
    for (;;) {
        // Looked up afresh each time: a resumed request may acquire or release on this queue.
        auto it = waiting_.find(key);
        if (it == waiting_.end() || it->isEmpty() || running_.value(key, 0) >= limit)
            return;
        QList<const Turn*> turns;
        turns.reserve(it->size());
        for (const auto& waiter : std::as_const(*it))
            turns.append(&waiter->turn);
        const qsizetype chosen = next(turns, clock_.wallNow());
        std::shared_ptr<Waiter> waiter = it->takeAt(chosen);
        ++running_[key];
        waiter->granted = true;
        waiter->resumed = true;
        if (waiter->handle)
            waiter->handle.resume();
    }
}

void TurnQueue::drop(quint64 id, const QString& key)
{
    auto it = waiting_.find(key);
    if (it == waiting_.end())
        return;
    for (qsizetype i = 0; i < it->size(); ++i) {
        if (it->at(i)->id != id)
            continue;
        std::shared_ptr<Waiter> waiter = it->takeAt(i);
        waiter->granted = false;
        waiter->resumed = true;
        if (waiter->handle)
            waiter->handle.resume();
        return;
    }
}

int TurnQueue::waitingCount() const
{
    int count = 0;
    for (const auto& list : waiting_)
        count += int(list.size());
    return count;
}

int TurnQueue::runningCount(const QString& key) const
{
    return running_.value(key, 0);
}

qsizetype TurnQueue::next(const QList<const Turn*>& turns, const QDateTime& now)
{
    qsizetype best = 0;
    for (qsizetype i = 1; i < turns.size(); ++i) {
        const Turn& candidate = *turns[i];
        const Turn& leader = *turns[best];
        bool first = false;
        if (candidate.isUser()) {
            first = !leader.isUser() || candidate.number() < leader.number();
        } else if (!leader.isUser()) {
            const Turn::Standing mine = candidate.standing();
            const Turn::Standing theirs = leader.standing();
            const bool mineDue = mine.deadline <= now;
            const bool theirsDue = theirs.deadline <= now;
            if (mineDue && theirsDue)
                first = mine.deadline < theirs.deadline;
            else if (mineDue != theirsDue)
                first = mineDue;
            else if (std::abs(mine.share - theirs.share) > 0.001)
                first = mine.share > theirs.share;
            else
                first = mine.deadline < theirs.deadline;
        }
        if (first)
            best = i;
    }
    return best;
}

} // namespace tovanel
