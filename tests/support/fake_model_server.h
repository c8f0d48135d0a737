#pragma once

#include "compute/provider.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class QTcpServer;
class QTcpSocket;

namespace tovanel {

// A model server on 127.0.0.1 (a free port) for tests. It speaks HTTP/1.1 with keep-alive the way
// the real servers do, streams server-sent events in chunked transfer encoding, and records every
// request it got. Each request is answered by the next reply given to enqueue(), or by the
// fallback when none is queued. A listing request (a GET of a models list or a POST for a model's
// details, what a scan asks) never takes a queued reply or the fallback: the program scans a
// server nearby on its own, at start or after a request went amiss, and that must not eat the
// replies meant for the requests a test makes. Unless routed, it is answered 404, as by a server
// without that path, which keeps the program's list of models as the test set it up. Main thread;
// the client under test runs its transfers on its own thread, so a test only has to keep the
// event loop turning (QCoro::waitFor does).
//
//     FakeModelServer server;
//     server.enqueue(FakeModelServer::openAIStream({"Hel", "lo"}));
//     provider.address = server.address();           // "127.0.0.1:<port>"
//     ... ask ...
//     EXPECT_EQ(server.requestsTo(FakeModelServer::chatPath).at(0).json()["model"], "m");
class FakeModelServer : public QObject {
public:
    // One request as it arrived. Header names are lower-cased.
    struct Request {
        QByteArray method;
        // The target as the request line gives it: the path and query, or the whole URL when the
        // server is asked as a proxy.
        QByteArray path;
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;

        // The body as a JSON object (empty when it is not one).
        QJsonObject json() const;
        // The text of the body's message at `index` in an OpenAI-style request ("" when absent).
        QString messageText(int index) const;
    };

    // How to answer one request.
    struct Reply {
        enum class Kind {
            // Status, headers and body pieces, then the end of the body.
            normal,
            // Reads the request and never answers.
            silent,
            // Sends the head and the pieces, then nothing more, keeping the connection open.
            stall,
            // Sends the head and the pieces, then closes the connection without ending the body.
            cut,
            // Sends the head and the pieces, then resets the connection (TCP RST).
            reset,
            // Answers with bytes that are not HTTP, then closes.
            garbage,
            // Reads the request and closes the connection without a word.
            close,
        };

        Kind kind = Kind::normal;
        int status = 200;
        QByteArray contentType = "text/event-stream";
        // Written one by one, in order (each its own chunk when chunked).
        QList<QByteArray> pieces;
        // Chunked transfer encoding; otherwise a Content-Length covering pieces and fill.
        bool chunked = true;
        // That many more bytes of 'x' after the pieces, made as the socket drains (oversized bodies).
        qint64 fillBytes = 0;
        // Time between the pieces of a normal or cut answer, as a server that sends each token as
        // the model makes it: every piece then reaches the reader on its own.
        int pieceGapMs = 0;
        // More lines of the head, as given.
        QList<std::pair<QByteArray, QByteArray>> headers;
    };

    // How an OpenAI-style stream ends.
    enum class Done { bare, withBlankLine, none };

    // An OpenAI-style stream as servers send it: a comment, a first delta with the role, one
    // delta per text, an empty delta with the finish reason, a usage chunk whose "choices" is
    // empty, then "[DONE]" as chosen.
    static Reply openAIStream(const QStringList& deltas,
        const std::optional<QString>& finish = QStringLiteral("stop"), Done done = Done::withBlankLine);
    // `text` as a real server streams it: an OpenAI-style stream of a token's worth of characters
    // an event, each event on its own, a millisecond apart.
    static Reply openAITokens(const QString& text);
    // An Anthropic stream: message_start, a ping, a thinking block with `thinking` deltas when
    // given, a text block with one text_delta per text, message_delta with the stop reason (none:
    // a null stop_reason), message_stop.
    static Reply anthropicStream(const QStringList& texts, const QStringList& thinking = {},
        const std::optional<QString>& stop = QStringLiteral("end_turn"));
    // Raw SSE lines, each followed by one line feed.
    static Reply events(const QList<QByteArray>& lines);
    // A whole body with a Content-Length.
    static Reply whole(
        int status, const QByteArray& body, const QByteArray& contentType = "application/json");
    static Reply ofKind(Reply::Kind kind, const QList<QByteArray>& pieces = {});
    // A redirect to `location`, with an empty body.
    static Reply redirect(int status, const QByteArray& location);

    // ---- Model listings ----------------------------------------------------------------------
    // Listing answers are usually routed by path (below), since a scan asks several of them.

    // The OpenAI-style plain listing ("GET /v1/models"): {"object": "list", "data": items}.
    static Reply modelList(const QJsonArray& items);
    // One page of the Anthropic listing: {"data": items, "has_more": ..., "first_id": the first
    // item's id, "last_id": lastID when given}.
    static Reply anthropicPage(
        const QJsonArray& items, bool hasMore, const std::optional<QString>& lastID = std::nullopt);
    // A local server's model details ("POST /api/show"): {"capabilities": capabilities}.
    static Reply modelDetails(const QStringList& capabilities);
    // One listing item: {"id": id} with the given fields added.
    static QJsonObject item(const QString& id, const QJsonObject& fields = {});

    // Answers requests for this path (the query aside) with these replies in turn, before the
    // general queue; the last one keeps answering. Other paths are not affected.
    //
    //     server.route("/api/v0/models", { FakeModelServer::whole(404, "{}") });
    //     server.route("/v1/models", { FakeModelServer::modelList({ FakeModelServer::item("a") }) });
    void route(const QByteArray& path, const QList<Reply>& replies);
    // Serves the Anthropic listing of these models at this path as that server pages it: "limit"
    // and "after_id" from the query, at most pageSize items a page, "has_more", "first_id" and,
    // with withLastID, "last_id". An "after_id" that names no model gives an empty last page.
    void listAnthropic(
        const QByteArray& path, const QJsonArray& models, int pageSize, bool withLastID = true);

    explicit FakeModelServer(QObject* parent = nullptr);
    // Listens on that port of 127.0.0.1 (one where nothing listens, as closedPort() gives): a
    // server that comes up where a program already expects one. listening() tells whether it could.
    explicit FakeModelServer(quint16 port, QObject* parent = nullptr);
    // Speaks HTTPS with this configuration (its certificate and key).
    explicit FakeModelServer(const QSslConfiguration& tls, QObject* parent = nullptr);
    bool listening() const;
    ~FakeModelServer() override;

    quint16 port() const;
    // Where the program asks a model of a provider() of this server for an answer.
    static constexpr char chatPath[] = "/v1/chat/completions";

    // "127.0.0.1:<port>": the form of the built-in local provider's address.
    QString address() const;
    // A provider named "Fake" at this server, speaking the OpenAI-style interface, offering the one
    // enabled model `model`.
    Provider provider(const QString& model = QStringLiteral("m")) const;
    // A port on 127.0.0.1 where nothing listens.
    static quint16 closedPort();

    void enqueue(const Reply& reply);
    void setFallback(const Reply& reply) { fallback_ = reply; }
    // Answers every request that no route or queued reply takes, listing requests too, with the
    // same web page, as a router's or an intranet's page at that address would: something answers
    // there, but not a model server.
    void serveWebPage();
    const QList<Request>& requests() const { return requests_; }
    // The requests to this path (the query aside), in the order they came.
    QList<Request> requestsTo(const QByteArray& path) const;
    // Connections accepted so far.
    int connections() const { return connections_; }
    // Closes every connection, as a server does with kept-alive connections that were idle too
    // long; the client may not have read the close when it sends its next request.
    void closeConnections();
    // Records the requests that come but answers none of them until answerHeld(), as a server
    // busy with them.
    void holdAnswers() { holding_ = true; }
    // Answers the held requests in the order they came, and every one from now on at once.
    void answerHeld();

private:
    struct Connection;

    void listen(quint16 port);
    void accept();
    void readFrom(QTcpSocket* socket);
    // A response to HEAD (`bodiless`) has the head alone.
    void answer(QTcpSocket* socket, const Reply& reply, bool bodiless = false);
    void fill(QTcpSocket* socket);
    // Writes the pieces from `next` on, one every `reply.pieceGapMs`, then ends the body.
    void writeSpaced(QTcpSocket* socket, const Reply& reply, qsizetype next);

    QTcpServer* server_;
    // The reply for a request, by its route or from the queue.
    Reply replyFor(const Request& request);

    QList<Reply> queue_;
    QMap<QByteArray, QList<Reply>> routes_;
    struct AnthropicListing {
        QJsonArray models;
        int pageSize = 1000;
        bool withLastID = true;
    };
    QMap<QByteArray, AnthropicListing> anthropicListings_;
    Reply fallback_;
    Reply listingFallback_;
    QList<Request> requests_;
    QMap<QTcpSocket*, QByteArray> buffers_;
    QMap<QTcpSocket*, qint64> fillLeft_;
    QMap<QTcpSocket*, bool> fillChunked_;
    int connections_ = 0;
    struct Held {
        QPointer<QTcpSocket> socket;
        Reply reply;
        bool bodiless = false;
    };
    bool holding_ = false;
    QList<Held> held_;
};

} // namespace tovanel
