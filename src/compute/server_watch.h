#pragma once

#include "base/clock.h"
#include "base/id_hash.h"
#include "compute/network_fault.h"
#include "compute/provider.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>

namespace tovanel {

class Compute;

// Keeps trying the servers of the two default models while they do not answer, so that the word
// that none answers goes as soon as one does, without the user opening Settings. A try is a knock
// at the server's address (a connection, no request), never made while the server is known to
// answer: one at once for a server not heard of in this run, then, while it stays silent, again
// after a few seconds, waiting twice as long each time up to a longest wait. A knock that opens
// clears only a silence that the connection itself made (refused, name not found, timed out, no
// network); where the requests failed further on (TLS, a closed connection, the proxy) the server is
// asked for its models list the way requests go, and that answer decides. A chosen server that
// comes up after a silence, one on this machine or the local network that answers its first knock,
// or one that a request found answering amiss (the model not there, an answer not a model
// server's), is scanned once in the run, so that the hint can tell a default its server does not
// offer before a request fails on it. A far server is not scanned at its first knock: a start sends
// no request carrying the user's key to a server far away. What it learns goes into
// Compute::servers, which requests and scans keep up to date as well. Main thread.
class ServerWatch : public QObject {
public:
    // Tells `done` once, on the main thread, whether something accepted a connection at the
    // provider's address.
    using Knock = std::function<void(const Provider& provider, std::function<void(bool answered)> done)>;
    // Asks the provider's server for its models list, beside the watch (a scan).
    using Scan = std::function<void(const QUuid& provider)>;

    static constexpr qint64 firstWaitMs = 3000;
    static constexpr qint64 longestWaitMs = 30'000;
    // A knock that has not been answered by then counts as silent.
    static constexpr int knockTimeoutMs = 10'000;

    // The wait before the next knock after `silences` silent knocks in a row (at least one).
    static qint64 waitMs(int silences);
    // A TCP connection to the provider's host and port, through the system's proxy for a server
    // that is not on this machine or the local network. The socket is a child of `owner`, so that
    // a knock under way goes with it.
    static Knock connecting(QObject* owner);
    // Whether a knock that opens may clear a silence that this fault made: only a fault of the
    // connection itself, or none told (a knock's own silence).
    static bool knockClears(NetworkFault fault);

    // The facade's clock times the waits. Without a knock, the watch connects (connecting()); without
    // a scan, it scans through the facade.
    explicit ServerWatch(Compute& compute, Knock knock = {}, Scan scan = {}, QObject* parent = nullptr);
    ~ServerWatch() override;

    // Begins watching: knocks at once at each chosen server not heard of yet, and follows every
    // later change of the settings and of what is known of the servers.
    void start();

private:
    struct Watched {
        int silences = 0;
        bool knocking = false;
        std::optional<Clock::TimerId> timer;
    };

    // The switched-on providers of the two defaults.
    QList<Provider> chosen() const;
    void follow();
    void knock(const Provider& provider);
    void heard(const QUuid& provider, bool answered);
    // Whether the provider's server is this machine or on the local network.
    bool isNearby(const QUuid& provider) const;
    // Scans the provider unless it was scanned in this run already.
    void scanOnce(const QUuid& provider);

    QPointer<Compute> compute_;
    Knock knock_;
    Scan scan_;
    bool started_ = false;
    IdHash<Watched> watched_;
    // Told to a knock still under way when the watch goes, so its answer touches nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovanel
