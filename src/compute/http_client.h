#pragma once

#include "compute/http_wire.h"
#include "compute/network_fault.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

#include <functional>

namespace tovanel {

namespace Http {

class Client;
class Connection;

// What an exchange tells its sender, on the client's thread.
struct Events {
    // A sign of life: connecting, bytes of the request written, bytes of the response read.
    std::function<void()> active;
    // The response's head came (once; informational answers and redirects followed are not told).
    std::function<void(const Head&)> head;
    // A piece of the body; false stops the reading (then end the exchange with abort()).
    std::function<bool(QByteArrayView)> body;
    // The exchange ended by itself: `none` when the whole response came, else the fault of the
    // connection. Never called after abort().
    std::function<void(NetworkFault)> finished;
    // When above 0, a body that comes in pieces less than this many ms apart is read in rests of
    // this length, for a sender that needs it only whole: what comes during a rest waits in the
    // kernel and is read at its end, so a fast stream of small pieces wakes the thread once a rest
    // rather than once a piece. A rest ends early for a large amount of data, the end of the
    // connection or a fault; a slower body is read as it comes.
    int restMs = 0;
};

// One request and its response.
class Exchange : public QObject {
public:
    // Ends the exchange at once and without a word; its connection is closed, as it may be in the
    // middle of a response. Deletes the exchange later. Harmless once it ended.
    void abort();

private:
    friend class Client;
    friend class Connection;

    Exchange(Client* client, QUrl url, QByteArray verb, QList<Header> headers, QByteArray body, bool direct,
        Events events);

    // Ends the exchange with this fault (`none`: the whole response came) and tells the sender.
    void finish(NetworkFault fault);
    void detach();

    Client* client_;
    QUrl url_;
    QByteArray verb_;
    QList<Header> headers_;
    QByteArray body_;
    bool direct_;
    Events events_;
    QByteArray poolKey_;
    Connection* connection_ = nullptr;
    int redirects_ = 0;
    // Sent once more on a new connection when a kept-alive one turns out to be closed.
    bool resent_ = false;
    bool headTold_ = false;
    bool over_ = false;
};

// The client's HTTP/1.1 connections, kept alive between requests to the same server, at most a
// few at once per server (more requests wait for one). Lives on one thread, where its exchanges
// run and tell their events.
class Client : public QObject {
public:
    static constexpr int maxConnections = 6;
    static constexpr int maxRedirects = 10;
    // A kept-alive connection unused this long is closed.
    static constexpr int idleCloseMs = 60'000;

    explicit Client(QObject* parent = nullptr);
    ~Client() override;

    // Sends the request (its URL and raw headers) with `verb` and `body`. `direct` connects without
    // any proxy; otherwise the system's proxy for the URL is used. A redirect to the same server,
    // no less safe, is followed. The exchange belongs to the client and is deleted after it
    // finished or was aborted.
    Exchange* send(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body,
        bool direct, Events events);

private:
    friend class Connection;
    friend class Exchange;

    struct Pool {
        QList<Connection*> idle;
        QList<Exchange*> waiting;
        int open = 0;
    };

    void queue(Exchange* exchange, bool first);
    void dispatch(const QByteArray& key);
    void drop(Exchange* exchange);
    // The connection is done with its exchange: kept for the next one, or closed.
    void release(Connection* connection, bool keep);
    // The connection closed by itself while idle.
    void lost(Connection* connection);
    // Follows a redirect, or finishes the exchange with `redirected` when it may not be followed.
    void redirect(Exchange* exchange, const Head& head);

    QHash<QByteArray, Pool> pools_;
};

} // namespace Http

} // namespace tovanel
