#include "engine/current_readings.h"

#include "base/clock.h"
#include "base/id_hash.h"
#include "base/sleep.h"
#include "engine/engine.h"
#include "model/app_model.h"
#include "model/behavior.h"

#include <QPointer>

#include <vector>

namespace tovanel {

namespace {

// Publishers are polled, not woken: a check costs a few look-ups.
constexpr qint64 pollMs = 50;

} // namespace

QCoro::Task<Currency> Engine::makeCurrent(
    QList<Behavior> publishers, QUuid reader, OnReading onReading, CancelToken cancel)
{
    Currency currency;
    if (publishers.isEmpty())
        co_return currency;
    Clock& clock = clock_;
    const qint64 startMs = clock.monotonicMs();
    // The waits run side by side; awaiting them in order only fixes the order of `waitedFor`.
    std::vector<QCoro::Task<Outcome>> waits;
    waits.reserve(publishers.size());
    for (const Behavior& publisher : std::as_const(publishers))
        waits.push_back(current(publisher.id, reader, startMs, onReading, cancel));
    for (qsizetype i = 0; i < publishers.size(); ++i) {
        const Outcome outcome = co_await std::move(waits[std::size_t(i)]);
        if (outcome.kind == Outcome::Kind::late)
            currency.late.insert(publishers[i].id);
        else if (outcome.kind == Outcome::Kind::current && outcome.waitedForReading)
            currency.waitedFor.append(publishers[i].id);
    }
    currency.seconds = double(clock.monotonicMs() - startMs) / 1000.0;
    co_return currency;
}

QCoro::Task<Engine::Outcome> Engine::current(
    QUuid publisherId, QUuid reader, qint64 sinceMs, OnReading onReading, CancelToken cancel)
{
    const std::optional<Behavior> publisher = model_ ? model_->behavior(publisherId) : std::nullopt;
    if (!publisher || !publisher->watching)
        co_return Outcome::notWaited();
    const std::shared_ptr<Watch> watch = watches_.value(publisherId);
    if (!watch)
        co_return Outcome::notWaited();
    if (states_.get().value(publisherId).kind == BehaviorState::Kind::cannot || watch->failures > 0) {
        watch->peek = true;
        co_return Outcome::notWaited();
    }
    if (reaches(publisherId, reader)) {
        const QString readerName = name(reader);
        const QString publisherName = name(publisherId);
        trace(readerName + QStringLiteral(" goes with ") + publisherName + QStringLiteral("'s last value: ")
            + publisherName + QStringLiteral(" waits on it"));
        co_return Outcome::notWaited();
    }

    waitingOn_[reader].insert(publisherId);
    ++watch->wanted;
    const double limitSeconds = timeLimit(*publisher);
    const qint64 deadlineMs = sinceMs + qint64(limitSeconds * 1000.0);
    if (!watch->request)
        watch->peek = true;

    // The engine may go while this waits; it then has nothing left to undo but the watch's count.
    QPointer<Engine> self(this);
    Clock& clock = clock_;
    bool busy = false;
    std::optional<Outcome> outcome;
    while (!outcome) {
        if (!self) {
            outcome = Outcome::notWaited();
            break;
        }
        const std::optional<Behavior> now = model_ ? model_->behavior(publisherId) : std::nullopt;
        if (clock.monotonicMs() >= deadlineMs) {
            trace(name(reader) + QStringLiteral(": ") + name(publisherId)
                + QStringLiteral("'s reading did not come within ") + QString::number(qint64(limitSeconds))
                + QStringLiteral(" s"));
            outcome = Outcome::late();
        } else if (cancel.isCancelled()) {
            outcome = Outcome::notWaited();
        } else if (!now || !now->watching || watches_.value(publisherId) != watch) {
            outcome = Outcome::notWaited();
        } else if (watch->readAtMs >= sinceMs) {
            outcome = Outcome::current(busy);
        } else if (watch->currentAtMs >= sinceMs && !watch->request && !watch->waiting) {
            outcome = Outcome::current(busy);
        } else if (states_.get().value(publisherId).kind == BehaviorState::Kind::cannot
            || watch->failures > 0) {
            outcome = Outcome::notWaited();
        } else {
            if (watch->request || watch->waiting) {
                if (!busy && onReading)
                    onReading(*now);
                busy = true;
            } else if (!watch->peek && watch->currentAtMs < sinceMs) {
                watch->peek = true;
            }
            co_await sleepFor(clock, pollMs, cancel);
        }
    }

    --watch->wanted;
    if (self)
        self->unregisterWait(publisherId, reader);
    co_return *outcome;
}

void Engine::unregisterWait(const QUuid& publisher, const QUuid& reader)
{
    const auto at = waitingOn_.find(reader);
    if (at == waitingOn_.end())
        return;
    at->remove(publisher);
    if (at->isEmpty())
        waitingOn_.erase(at);
}

bool Engine::reaches(const QUuid& from, const QUuid& to) const
{
    QList<QUuid> stack { from };
    IdSet visited;
    while (!stack.isEmpty()) {
        const QUuid id = stack.takeLast();
        if (id == to)
            return true;
        if (visited.contains(id))
            continue;
        visited.insert(id);
        for (const QUuid& next : waitingOn_.value(id))
            stack.append(next);
    }
    return false;
}

double Engine::timeLimit(const Behavior& behavior) const
{
    const double base = std::max(6.0 * behavior.maxSeconds, 30.0);
    const Settings settings = model_ ? model_->settings() : Settings();
    if (!settings.behaviorsDefault)
        return base;
    switch (Thinking::Case(settings.thinking(settings.behaviorsDefault, false))) {
    case Thinking::medium:
        return base * 1.5;
    case Thinking::high:
    case Thinking::on:
        return base * 2.5;
    case Thinking::max:
        return base * 5.0;
    case Thinking::none:
    case Thinking::low:
    case Thinking::off:
        break;
    }
    return base;
}

} // namespace tovanel
