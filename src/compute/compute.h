#pragma once

#include "base/cancel.h"
#include "base/id_hash.h"
#include "base/result.h"
#include "compute/chat_failure.h"
#include "compute/chat_turn.h"
#include "compute/provider.h"
#include "compute/thinking.h"
#include "compute/traffic_log.h"
#include "compute/turn_queue.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace tovanel {

class AppModel;
class Clock;

// Whether a model was last reached. A model without an entry was not asked during this run.
enum class Reach { notAsked, connected, unreachable, refused };

// How the last scan of a provider's model list went. Kept as what it means; the words are made when
// shown, so a change of language reaches a state kept from before it.
struct ScanState {
    enum class Kind { connected, unreachable, refused, scanning };

    Kind kind = Kind::scanning;
    // The models found, for `connected`.
    int count = 0;
    // For `refused`: the server's own words, or "HTTP " and its status when it gave none.
    QString message;
    // For `refused`: what it means in our words, instead of a message. For `unreachable`: the
    // connection's fault, when it told one.
    NetworkFault fault = NetworkFault::none;

    static ScanState connected(int count) { return { Kind::connected, count, {}, NetworkFault::none }; }
    static ScanState unreachable(NetworkFault fault = NetworkFault::none)
    {
        return { Kind::unreachable, 0, {}, fault };
    }
    static ScanState refused(const QString& message)
    {
        return { Kind::refused, 0, message, NetworkFault::none };
    }
    static ScanState refused(NetworkFault fault) { return { Kind::refused, 0, {}, fault }; }
    static ScanState scanning() { return { Kind::scanning, 0, {}, NetworkFault::none }; }

    // Why, for `unreachable` and `refused`, in the interface language of the moment; empty for the
    // others.
    QString reason() const;

    bool operator==(const ScanState&) const = default;
};

// Whether anything answered at a provider's server the last time it was reached for: by a request,
// a scan or a knock at its address. A provider without an entry has not been reached for in this run.
enum class ServerState { answers, silent };

// A picture-reading test running, or one that could not be made.
struct ProbeState {
    enum class Kind { couldNotTest, testing };

    Kind kind = Kind::testing;
    QString reason;

    static ProbeState couldNotTest(const QString& reason) { return { Kind::couldNotTest, reason }; }
    static ProbeState testing() { return { Kind::testing, {} }; }

    bool operator==(const ProbeState&) const = default;
};

// The one road of every model request: checks that the model is offered, waits for a turn on its
// server, records the request in the traffic log, sends it under a time limit and records how it
// ended. Also holds the per-model and per-provider states the model settings page shows. One for
// the life of the process; main thread only.
class Compute : public QObject {
    Q_OBJECT

public:
    // The model gives the settings (providers, concurrency limits); it is held weakly, and a
    // model that is gone offers nothing. Time limits and dates come from the clock.
    Compute(AppModel* model, Clock& clock, QObject* parent = nullptr);
    ~Compute() override;

    // Asks a model and gives its answer with the thinking removed, or why there is none. Never
    // throws. `asker` is the label shown in the traffic and debug logs (data only: never a
    // format). `timeoutSeconds` limits the time from the turn to the answer. Cancelling `cancel`
    // lets the request go: `cancelled` while it waits for its turn (nothing logged) or in flight.
    QCoro::Task<Result<QString, ChatFailure>> ask(QString asker, ModelRef ref, Thinking thinking,
        QList<ChatTurn> turns, double timeoutSeconds, Turn turn,
        std::optional<double> temperature = std::nullopt, CancelToken cancel = CancelToken());

    // The application model it was made for; none once that has gone.
    AppModel* model() const;
    Clock& clock() const { return clock_; }
    TrafficLog& traffic() { return traffic_; }
    TurnQueue& queue() { return queue_; }

    // Requests holding a turn and being sent or answered.
    int inFlight() const { return inFlight_; }
    // Last outcome per model, keyed by ModelRef::key().
    const QHash<QString, Reach>& reach() const { return reach_; }
    const IdHash<ScanState>& scans() const { return scans_; }
    const QHash<QString, ProbeState>& probes() const { return probes_; }

    void setScan(const ScanState& state, const QUuid& provider);
    // Last word per provider on whether its server answers.
    const IdHash<ServerState>& servers() const { return servers_; }
    // What made each silent server silent: the connection's fault as a request or a scan told it;
    // `none` when a knock found nothing there or the fault was not told.
    const IdHash<NetworkFault>& silences() const { return silences_; }
    void setServer(const QUuid& provider, ServerState state, NetworkFault fault = NetworkFault::none);
    // Sets or, with none, removes the test state of a model (ModelRef::key()).
    void setProbe(const QString& modelKey, const std::optional<ProbeState>& state);

    // The number for the next request a person waits for: one more than the last.
    qint64 nextSequence() { return ++sequence_; }
    qint64 sequence() const { return sequence_; }

    IdSet& scannedThisRun() { return scannedThisRun_; }

    // The concurrency limit for a server: the settings' local or cloud value, at least 1.
    int limit(bool local) const;

signals:
    // true when the first request goes in flight, false when the last one ends.
    void activity(bool active);
    void inFlightChanged();
    void reachChanged();
    void scansChanged();
    void serversChanged();
    void probesChanged();
    // A request found its server answering, but not with the model asked for: a refusal that it
    // is not there (404), or an answer not in a model server's form. What the server offers tells
    // the rest.
    void answeredAmiss(const QUuid& provider);

private:
    void changeInFlight(int delta);
    void noteReach(const ModelRef& ref, const Result<QString, ChatFailure>& result);

    QPointer<AppModel> model_;
    Clock& clock_;
    TrafficLog traffic_;
    TurnQueue queue_;
    int inFlight_ = 0;
    QHash<QString, Reach> reach_;
    IdHash<ScanState> scans_;
    IdHash<ServerState> servers_;
    IdHash<NetworkFault> silences_;
    QHash<QString, ProbeState> probes_;
    qint64 sequence_ = 0;
    IdSet scannedThisRun_;
    // Cancelled when the facade goes: a request still in flight is let go, and its task, resuming
    // later, touches nothing of the facade.
    CancelToken ending_;
};

} // namespace tovanel
