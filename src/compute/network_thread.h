#pragma once

#include "base/result.h"
#include "compute/chat_failure.h"
#include "compute/client.h"
#include "compute/provider_api.h"

#include <QByteArray>
#include <QFuture>
#include <QNetworkRequest>
#include <QThread>

#include <atomic>

class QObject;

namespace tovanel {

// The thread on which every model request is sent and its answer read, as it comes, on the
// connections of the run's HTTP client: those that never use a proxy (servers on this machine or
// the local network) and those that follow the system's proxy settings. Nothing is kept on disk.
// Made on first use and kept until the process ends.
class NetworkThread {
public:
    static NetworkThread& instance();
    ~NetworkThread();
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    quint64 nextId() { return ++lastId_; }

    // Sends the request from the network thread; the future ends with the answer's text (its
    // thinking still in it) or the failure. Any thread.
    QFuture<Result<QString, ChatFailure>> start(quint64 id, QNetworkRequest request, QByteArray body,
        ProviderAPI api, bool direct, Client::Limits limits);
    // Ends the transfer with that id as `cancelled`; an ended or unknown one is left alone. Any
    // thread; takes effect on the network thread.
    void abort(quint64 id);

    // What a plain HTTP exchange brought back: the status and the whole body.
    struct Answer {
        int status = 0;
        QByteArray body;

        bool operator==(const Answer&) const = default;
    };
    // Sends a request with any verb (GET, POST), direct or through the system's proxy, and reads the whole
    // answer, whatever its status; the future ends with it, or with `unreachable` when no HTTP
    // answer came (no connection, the request's transfer time-out, a broken or oversized body).
    // Any thread.
    QFuture<Result<Answer, ChatFailure>> exchange(
        QNetworkRequest request, QByteArray verb, QByteArray body, bool direct);

private:
    NetworkThread();

    QThread thread_;
    // Lives on the network thread; owns the HTTP client and the transfers.
    QObject* home_ = nullptr;
    std::atomic<quint64> lastId_ { 0 };
};

} // namespace tovanel
