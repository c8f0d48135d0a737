#pragma once

#include "base/clock.h"
#include "base/id_hash.h"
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
// after a few seconds, waiting twice as long each time up to a longest wait. What it learns goes
// into Compute::servers, which requests and scans keep up to date as well. Main thread.
class ServerWatch : public QObject {
public:
    // Tells `done` once, on the main thread, whether something accepted a connection at the
    // provider's address.
    using Knock = std::function<void(const Provider& provider, std::function<void(bool answered)> done)>;

    static constexpr qint64 firstWaitMs = 3000;
    static constexpr qint64 longestWaitMs = 30'000;
    // A knock that has not been answered by then counts as silent.
    static constexpr int knockTimeoutMs = 10'000;

    // The wait before the next knock after `silences` silent knocks in a row (at least one).
    static qint64 waitMs(int silences);
    // A TCP connection to the provider's host and port, through the system's proxy for a server
    // that is not on this machine or the local network.
    static Knock connecting();

    // The facade's clock times the waits.
    explicit ServerWatch(Compute& compute, Knock knock = connecting(), QObject* parent = nullptr);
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

    QPointer<Compute> compute_;
    Knock knock_;
    bool started_ = false;
    IdHash<Watched> watched_;
    // Told to a knock still under way when the watch goes, so its answer touches nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovanel
