/*
 * Carries a model request from its asker to its outcome: the settings say whether the model is
 * offered, the queue grants a turn, and Client::send does the transfer while a detached timer runs
 * against it. The outcome then goes to the logs and to the reach and server states before the turn
 * is given back. The state setters signal only when something changed. Once ending_ is cancelled,
 * a resumed ask may use only its own frame, because the object is gone.
 */
#include "compute/compute.h"

#include "base/clock.h"
#include "base/detached.h"
#include "base/sleep.h"
#include "compute/address.h"
#include "compute/client.h"
#include "model/app_model.h"
#include "store/debug_log.h"
#include "text/l10n.h"

#include <cmath>
#include <memory>

namespace tovanel {

namespace {

// Sleeps for the time limit; when it passes before the timer is let go, marks the flag and lets
// the request go, which then ends at once.
Detached runTimer(
    Clock& clock, qint64 ms, CancelToken timer, CancelToken request, std::shared_ptr<bool> passed)
{
    const bool whole = co_await sleepFor(clock, ms, timer);
    if (whole && !timer.isCancelled()) {
        *passed = true;
        // The flag is set before the cancel, because ask reads it to tell a time-out from a
        // request that was let go.
        request.cancel();
    }
}

qint64 limitMs(double seconds)
{
    // Written as a negation so that NaN also gives 0.
    if (!(seconds > 0))
        return 0;
    // About 30 years: beyond it a limit is no limit, and the sum with the clock cannot overflow.
    constexpr double longest = 1e12;
    // Rounded up, so a positive limit never becomes 0: 0.0004 s gives 1 ms, and 2.5 s gives 2500.
    return qint64(std::ceil(std::min(seconds * 1000.0, longest)));
}

} // namespace

Compute::Compute(AppModel* model, Clock& clock, QObject* parent)
    : QObject(parent)
    , model_(model)
    , clock_(clock)
    , traffic_(this)
    , queue_(clock)
{
}

Compute::~Compute()
{
    // Runs while the members still exist. The callbacks that ask has hung on this token let go
    // each request in flight.
    ending_.cancel();
}

int Compute::limit(bool local) const
{
    if (!model_)
        return 1;
    const Settings& settings = model_->settings();
    const int value = local ? settings.concurrentLocal : settings.concurrentCloud;
    return value < 2 ? 1 : value;
}

QString ScanState::reason() const
{
    switch (kind) {
    case Kind::unreachable:
        if (fault != NetworkFault::none)
            return L10n::text(QStringLiteral("Can't be reached: {reason}"),
                { { QStringLiteral("reason"), networkFaultText(fault) } });
        return L10n::text(QStringLiteral("Can't be reached"));
    case Kind::refused:
        return fault == NetworkFault::none ? message : networkFaultText(fault);
    case Kind::connected:
    case Kind::scanning:
        break;
    }
    return {};
}

void Compute::setScan(const ScanState& state, const QUuid& provider)
{
    // A listing that came back, even as a refusal, is the server answering.
    if (state.kind == ScanState::Kind::connected || state.kind == ScanState::Kind::refused)
        setServer(provider, ServerState::answers);
    else if (state.kind == ScanState::Kind::unreachable)
        setServer(provider, ServerState::silent, state.fault);
    // An unknown provider's value() is a default ScanState, which equals scanning(); without the
    // contains test its first scan would pass for no change. The server state is set above this
    // return, so a scan that ends as the last one did still updates it.
    if (scans_.value(provider) == state && scans_.contains(provider))
        return;
    scans_.insert(provider, state);
    emit scansChanged();
}

void Compute::setServer(const QUuid& provider, ServerState state, NetworkFault fault)
{
    const auto known = servers_.constFind(provider);
    const bool same = known != servers_.cend() && *known == state;
    if (state == ServerState::answers) {
        silences_.remove(provider);
        if (same)
            return;
    } else {
        // A silent server with a new fault counts as a change, though its state stays the same:
        // silent without a fault, then silent with one, signals again.
        const auto was = silences_.constFind(provider);
        if (same && was != silences_.cend() && *was == fault)
            return;
        silences_.insert(provider, fault);
    }
    servers_.insert(provider, state);
    emit serversChanged();
}

void Compute::setProbe(const QString& modelKey, const std::optional<ProbeState>& state)
{
    if (state) {
        if (probes_.contains(modelKey) && probes_.value(modelKey) == *state)
            return;
        probes_.insert(modelKey, *state);
    } else if (probes_.remove(modelKey) == 0) {
        return;
    }
    emit probesChanged();
}

void Compute::changeInFlight(int delta)
{
    const int before = inFlight_;
    inFlight_ += delta;
    emit inFlightChanged();
    // Only crossing zero signals: 0 to 1 gives true, 1 to 2 nothing, 1 to 0 false.
    if ((before > 0) != (inFlight_ > 0))
        emit activity(inFlight_ > 0);
}

void Compute::noteReach(const ModelRef& ref, const Result<QString, ChatFailure>& result)
{
    std::optional<Reach> reach;
    if (result.ok()) {
        reach = Reach::connected;
        setServer(ref.provider, ServerState::answers);
    } else {
        const ChatFailure& failure = result.failure();
        switch (failure.kind()) {
        case ChatFailure::Kind::refused:
            reach = Reach::refused;
            setServer(ref.provider, ServerState::answers);
            if (failure.status() == 404)
                emit answeredAmiss(ref.provider);
            break;
        case ChatFailure::Kind::empty:
            if (failure.fault() == NetworkFault::notJson)
                emit answeredAmiss(ref.provider);
            break;
        case ChatFailure::Kind::unreachable:
            reach = Reach::unreachable;
            // An answer cut short or too large did come from a server.
            if (failure.fault() != NetworkFault::cutShort && failure.fault() != NetworkFault::tooLarge)
                setServer(ref.provider, ServerState::silent, failure.fault());
            break;
        // A model that takes longer than its time says nothing of whether its server answers.
        case ChatFailure::Kind::timedOut:
            reach = Reach::unreachable;
            break;
        default:
            break;
        }
    }
    const QString key = ref.key();
    // Empty, cancelled and malformed results leave no reach, so the model keeps its last known
    // one. Server states and answeredAmiss are dealt with above and do not depend on this return.
    if (!reach || (reach_.contains(key) && reach_.value(key) == *reach))
        return;
    reach_.insert(key, *reach);
    emit reachChanged();
}

QCoro::Task<Result<QString, ChatFailure>> Compute::ask(QString asker, ModelRef ref, Thinking thinking,
    QList<ChatTurn> turns, double timeoutSeconds, Turn turn, std::optional<double> temperature,
    CancelToken cancel)
{
    const std::optional<Settings::Offered> offered
        = model_ ? model_->settings().offered(ref) : std::optional<Settings::Offered> {};
    if (!offered) {
        co_return ChatFailure::malformed(
            L10n::text(QStringLiteral("That model is not offered: it is disabled, or its provider is off.")));
    }
    // Copied, so a change of settings during the waits below does not alter this request.
    const Provider provider = offered->provider;
    const bool onOff = offered->entry.onOff;
    const QString turnKey = provider.turnKey();
    const auto base = Address::url(provider.address, provider.api);
    const bool local = base && Address::isLocal(*base);
    // Reads the settings at each call, so a limit changed while requests wait counts from the next
    // time it is asked for.
    const TurnQueue::Limit limitNow = [this, local] { return limit(local); };

    // A copy: the task checks it after every wait, when `this` may be gone.
    const CancelToken ending = ending_;
    // The turn is moved in, and a failed wait holds none, so this exit has nothing to release.
    if (!co_await queue_.acquire(turnKey, limitNow, std::move(turn), cancel) || ending.isCancelled())
        co_return ChatFailure::cancelled();

    TrafficEntry entry;
    entry.id = QUuid::createUuid();
    entry.when = clock_.wallNow();
    entry.asker = asker;
    entry.providerName = provider.name;
    entry.address = provider.address;
    entry.api = provider.api;
    entry.model = ref.model;
    entry.thinking = thinking;
    entry.turns = turns;
    entry.outcome = L10n::text(QStringLiteral("waiting"));
    const QUuid id = entry.id;
    traffic_.add(std::move(entry));
    changeInFlight(+1);
    const qint64 startMs = clock_.monotonicMs();

    // A child token lets the timer end this request without cancelling the caller's own token,
    // while a cancel by the caller still reaches it.
    const CancelToken request = cancel.child();
    const CancelToken::CallbackId letGo = ending.onCancel([request] { request.cancel(); });
    const CancelToken timer;
    const auto passed = std::make_shared<bool>(false);
    runTimer(clock_, limitMs(timeoutSeconds), timer, request, passed);
    Result<QString, ChatFailure> result
        = co_await Client::send(provider, ref.model, thinking, onOff, std::move(turns), temperature, request);
    // Comes before the test for the end, so the timer does not sleep on to its limit on either
    // path.
    timer.cancel();
    if (ending.isCancelled())
        co_return ChatFailure::cancelled();
    ending.removeCallback(letGo);
    // Tested first: a request ended by the timer comes back as cancelled and must be reported as
    // timed out. If the caller cancelled as well, the time-out wins.
    if (*passed)
        result = ChatFailure::timedOut();
    else if (cancel.isCancelled())
        result = ChatFailure::cancelled();
    // Unhooks the request's token from the caller's, which may live much longer.
    request.cancel();

    const double seconds = double(clock_.monotonicMs() - startMs) / 1000.0;
    traffic_.finish(id, seconds, result);
    if (DebugLog* log = DebugLog::shared()) {
        if (const auto finished = traffic_.entry(id)) {
            // The asker is the user's text: an argument, never part of the format.
            log->line(
                QStringLiteral("%1: answered in %2 s, %3")
                    .arg(asker, QString::number(finished->seconds.value_or(0), 'f', 1), finished->outcome));
            log->request(*finished);
        }
    }
    noteReach(ModelRef { provider.id, ref.model }, result);
    changeInFlight(-1);
    // The turn goes back last, when the outcome is already logged and counted, and with the limit
    // as it stands now.
    queue_.release(turnKey, limitNow());
    co_return result;
}

AppModel* Compute::model() const
{
    return model_;
}

} // namespace tovanel
