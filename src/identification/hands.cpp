/*
 * Feeds queued jobs one at a time to the acting function it was given. Both enqueue() and
 * setActing() go through startIfIdle(), which starts the work() coroutine; that takes jobs until
 * the queue is empty, and running_ keeps a second one from starting. stop() removes waiting jobs
 * itself but reaches the job being acted only through generation_, whose value that job was handed
 * at its start.
 */
#include "identification/hands.h"

#include "text/l10n.h"

namespace tovanel {

Hands::Outcome Hands::Outcome::done(QList<Said> performed, std::optional<Said> stopped)
{
    return { Kind::done, std::move(performed), std::move(stopped), std::nullopt };
}

Hands::Outcome Hands::Outcome::notDone(Said reason)
{
    return { Kind::notDone, {}, std::nullopt, std::move(reason) };
}

Hands::Outcome Hands::Outcome::waitForWindow(std::optional<Said> reason)
{
    return { Kind::waitForWindow, {}, std::nullopt, std::move(reason) };
}

Hands::Outcome Hands::Outcome::gone(QList<Said> performed)
{
    return { Kind::gone, std::move(performed), std::nullopt, std::nullopt };
}

Hands::Outcome Hands::Outcome::waitForHands()
{
    return { Kind::waitForHands, {}, std::nullopt, std::nullopt };
}

Hands::Hands(AppModel* model)
    : model_(model)
{
}

Hands::~Hands()
{
    *alive_ = false;
}

void Hands::setActing(Acting acting)
{
    acting_ = std::move(acting);
    startIfIdle();
}

bool Hands::enqueue(Job job)
{
    if (waiting(job.behavior) >= waitingKept)
        return false;
    queue_.append(std::move(job));
    startIfIdle();
    return true;
}

void Hands::stop(const std::optional<QUuid>& behavior)
{
    QList<Job> stopped;
    for (qsizetype i = 0; i < queue_.size();) {
        if (!behavior || queue_[i].behavior == *behavior)
            stopped.append(queue_.takeAt(i));
        else
            ++i;
    }
    // A stop for a behavior that is not being acted leaves the generation alone, so another
    // behavior's job runs on.
    if (!behavior || (actingFor_ && *actingFor_ == *behavior))
        ++generation_;
    // Told after the queue is put right, so that a job handed in from a report finds it so.
    for (const Job& job : std::as_const(stopped)) {
        if (job.done)
            job.done(Outcome::notDone(
                Said::make([] { return L10n::text(QStringLiteral("Stopped before it began.")); })));
    }
}

int Hands::waiting(const QUuid& behavior) const
{
    int count = 0;
    for (const Job& job : queue_) {
        if (job.behavior == behavior)
            ++count;
    }
    return count;
}

void Hands::startIfIdle()
{
    if (running_ || !acting_ || queue_.isEmpty())
        return;
    running_ = true;
    work(this, alive_);
}

Detached Hands::work(Hands* hands, std::shared_ptr<bool> alive)
{
    while (*alive && !hands->queue_.isEmpty() && hands->acting_) {
        Job job = hands->queue_.takeFirst();
        hands->actingFor_ = job.behavior;
        const Outcome outcome = co_await hands->acting_(job, hands->generation_);
        // The queue may have been destroyed during the wait. The coroutine holds its own share of
        // the flag, so the flag can still be read when hands cannot.
        if (!*alive)
            co_return;
        // Cleared before the report, while running_ stays true: a job enqueued from done() is
        // taken by this same loop.
        hands->actingFor_.reset();
        if (job.done)
            job.done(outcome);
    }
    if (*alive)
        hands->running_ = false;
}

} // namespace tovanel
