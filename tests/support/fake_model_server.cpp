/*
 * Serves scripted HTTP replies in the shapes of model providers' APIs on a local port. accept()
 * takes connections, readFrom() gathers bytes until a request is whole, notes it and has
 * replyFor() choose the reply, and answer() writes it, handing spaced pieces to writeSpaced() and
 * long filler to fill(). The static builders make the replies a test queues or routes. All of it
 * is driven by socket signals and timers, so the event loop must turn. State kept per socket is
 * dropped when the socket disconnects.
 */
#include "fake_model_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <sys/socket.h>

namespace tovanel {

namespace {

// Both the most filler written in one go and the most that may wait unsent before fill() adds
// more, so a huge body never sits in memory whole.
constexpr qint64 fillPieceBytes = 1024 * 1024;

// The blank line ends a server-sent event. Compact JSON keeps the payload on one line, since a
// line break inside it would end the data field.
QByteArray data(const QJsonObject& object)
{
    return "data: " + QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n\n";
}

QByteArray sseEvent(const QByteArray& name, const QJsonObject& object)
{
    return "event: " + name + "\n" + data(object);
}

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 415:
        return "Unsupported Media Type";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    // An unlisted status still gets a word, so the status line keeps its usual three parts.
    default:
        return "Status";
    }
}

// The size goes in hexadecimal: 26 bytes are led by "1a". The bytes must not be empty, because a
// chunk of size 0 ends the body.
QByteArray chunk(const QByteArray& bytes)
{
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

// The request's path without its query.
QByteArray pathOf(const QByteArray& target)
{
    // Percent escapes stay as sent, so a route must be written in its escaped form.
    // "/v1/models?limit=5" gives "/v1/models".
    return QUrl(QString::fromLatin1(target)).path(QUrl::FullyEncoded).toLatin1();
}

// What a scan asks: a models list, under whatever base the provider's address gives, or one
// model's details.
bool isListing(const QByteArray& method, const QByteArray& path)
{
    return (method == "GET" && path.endsWith("/models")) || (method == "POST" && path.endsWith("/api/show"));
}

} // namespace

// A body that is not a JSON object gives an empty object.
QJsonObject FakeModelServer::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

// Reads only content that is a plain string; an index out of range, or content given as a list of
// parts, gives an empty string.
QString FakeModelServer::Request::messageText(int index) const
{
    return json()
        .value(QStringLiteral("messages"))
        .toArray()
        .at(index)
        .toObject()
        .value(QStringLiteral("content"))
        .toString();
}

// The pieces come in the order a client must cope with: a comment, the role, the deltas, the
// finish reason, the usage and the end marker. Two deltas with the marker make seven pieces.
FakeModelServer::Reply FakeModelServer::openAIStream(
    const QStringList& deltas, const std::optional<QString>& finish, Done done)
{
    auto choice = [](const QJsonObject& delta, const QJsonValue& finishReason) {
        return QJsonObject { { "id", "chatcmpl-1" }, { "object", "chat.completion.chunk" }, { "model", "m" },
            { "choices",
                QJsonArray { QJsonObject {
                    { "index", 0 }, { "delta", delta }, { "finish_reason", finishReason } } } } };
    };
    Reply reply;
    // A line that begins with a colon is a comment in an event stream, which a reader has to skip.
    reply.pieces.append(": OPENROUTER PROCESSING\n\n");
    reply.pieces.append(
        data(choice(QJsonObject { { "role", "assistant" }, { "content", "" } }, QJsonValue::Null)));
    for (const QString& delta : deltas)
        reply.pieces.append(data(choice(QJsonObject { { "content", delta } }, QJsonValue::Null)));
    // Without a finish the reason is null, so the stream closes without saying why it stopped.
    reply.pieces.append(
        data(choice(QJsonObject {}, finish ? QJsonValue(*finish) : QJsonValue(QJsonValue::Null))));
    // The usage comes with an empty list of choices, so a client may not count on a first choice
    // in each event.
    reply.pieces.append(data(QJsonObject { { "id", "chatcmpl-1" }, { "choices", QJsonArray {} },
        { "usage", QJsonObject { { "prompt_tokens", 10 }, { "completion_tokens", 2 } } } }));
    // The bare form lacks the blank line that would end the event; any other value than these two
    // sends no marker.
    if (done == Done::withBlankLine)
        reply.pieces.append("data: [DONE]\n\n");
    else if (done == Done::bare)
        reply.pieces.append("data: [DONE]\n");
    return reply;
}

FakeModelServer::Reply FakeModelServer::openAITokens(const QString& text)
{
    // A text of 12 characters gives pieces of 5, 5 and 2. The gap set below makes answer() send
    // them through writeSpaced(), one by one.
    constexpr qsizetype tokenChars = 5;
    QStringList tokens;
    for (qsizetype at = 0; at < text.size(); at += tokenChars)
        tokens.append(text.mid(at, tokenChars));
    Reply reply = openAIStream(tokens);
    reply.pieceGapMs = 1;
    return reply;
}

FakeModelServer::Reply FakeModelServer::anthropicStream(
    const QStringList& texts, const QStringList& thinking, const std::optional<QString>& stop)
{
    Reply reply;
    reply.pieces.append(sseEvent("message_start",
        QJsonObject { { "type", "message_start" },
            { "message",
                QJsonObject { { "id", "msg_1" }, { "type", "message" }, { "role", "assistant" },
                    { "content", QJsonArray {} }, { "stop_reason", QJsonValue::Null } } } }));
    reply.pieces.append(sseEvent("ping", QJsonObject { { "type", "ping" } }));
    // Numbers the blocks actually sent: with thinking, that block is 0 and the text 1; without it
    // the text is 0.
    int index = 0;
    if (!thinking.isEmpty()) {
        reply.pieces.append(sseEvent("content_block_start",
            QJsonObject { { "type", "content_block_start" }, { "index", index },
                { "content_block", QJsonObject { { "type", "thinking" }, { "thinking", "" } } } }));
        for (const QString& part : thinking) {
            reply.pieces.append(sseEvent("content_block_delta",
                QJsonObject { { "type", "content_block_delta" }, { "index", index },
                    { "delta", QJsonObject { { "type", "thinking_delta" }, { "thinking", part } } } }));
        }
        // The signature is the last delta of the thinking block, before its stop event.
        reply.pieces.append(sseEvent("content_block_delta",
            QJsonObject { { "type", "content_block_delta" }, { "index", index },
                { "delta", QJsonObject { { "type", "signature_delta" }, { "signature", "c2ln" } } } }));
        reply.pieces.append(sseEvent(
            "content_block_stop", QJsonObject { { "type", "content_block_stop" }, { "index", index } }));
        ++index;
    }
    if (!texts.isEmpty()) {
        reply.pieces.append(sseEvent("content_block_start",
            QJsonObject { { "type", "content_block_start" }, { "index", index },
                { "content_block", QJsonObject { { "type", "text" }, { "text", "" } } } }));
        for (const QString& text : texts) {
            reply.pieces.append(sseEvent("content_block_delta",
                QJsonObject { { "type", "content_block_delta" }, { "index", index },
                    { "delta", QJsonObject { { "type", "text_delta" }, { "text", text } } } }));
        }
        reply.pieces.append(sseEvent(
            "content_block_stop", QJsonObject { { "type", "content_block_stop" }, { "index", index } }));
    }
    // The stop reason and the output tokens come after all blocks are closed, and before the event
    // that ends the message.
    reply.pieces.append(sseEvent("message_delta",
        QJsonObject { { "type", "message_delta" },
            { "delta",
                QJsonObject { { "stop_reason", stop ? QJsonValue(*stop) : QJsonValue(QJsonValue::Null) } } },
            { "usage", QJsonObject { { "output_tokens", 5 } } } }));
    reply.pieces.append(sseEvent("message_stop", QJsonObject { { "type", "message_stop" } }));
    return reply;
}

// Each line gets one line break only, so the caller adds an empty line to end an event: "data: a"
// and "" give "data: a" with a blank line after it.
FakeModelServer::Reply FakeModelServer::events(const QList<QByteArray>& lines)
{
    Reply reply;
    for (const QByteArray& line : lines)
        reply.pieces.append(line + "\n");
    return reply;
}

FakeModelServer::Reply FakeModelServer::whole(
    int status, const QByteArray& body, const QByteArray& contentType)
{
    Reply reply;
    reply.status = status;
    reply.contentType = contentType;
    reply.pieces = { body };
    // Sent with a Content-Length instead of chunks, which also lets the body be empty.
    reply.chunked = false;
    return reply;
}

// The pieces matter only for kinds that send a body; silent, close and garbage never write them.
FakeModelServer::Reply FakeModelServer::ofKind(Reply::Kind kind, const QList<QByteArray>& pieces)
{
    Reply reply;
    reply.kind = kind;
    reply.pieces = pieces;
    return reply;
}

FakeModelServer::Reply FakeModelServer::redirect(int status, const QByteArray& location)
{
    Reply reply = whole(status, {}, "text/plain");
    reply.headers = { { "Location", location } };
    return reply;
}

FakeModelServer::FakeModelServer(QObject* parent)
    : FakeModelServer(0, parent)
{
}

// Port 0 lets the system choose a free one, which port() then tells.
FakeModelServer::FakeModelServer(quint16 port, QObject* parent)
    : QObject(parent)
    , server_(new QTcpServer(this))
{
    listen(port);
}

FakeModelServer::FakeModelServer(const QSslConfiguration& tls, QObject* parent)
    : QObject(parent)
{
    auto* server = new QSslServer(this);
    server->setSslConfiguration(tls);
    server_ = server;
    listen(0);
}

void FakeModelServer::listen(quint16 port)
{
    // Unplanned requests get a short stream, but unplanned listings get a 404 of their own, so a
    // scan neither uses up queued replies nor finds models by accident.
    fallback_ = openAIStream({ QStringLiteral("ok") });
    listingFallback_ = whole(404, R"({"error":{"message":"not found"}})");
    // A port already taken is not reported here; listening() tells whether it worked.
    server_->listen(QHostAddress::LocalHost, port);
    // Both signals may come for one connection. accept() takes whatever is pending, so the second
    // call finds nothing to do.
    connect(server_, &QTcpServer::newConnection, this, [this] { accept(); });
    // A secure connection is handed over only once its handshake is through, after newConnection.
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] { accept(); });
}

FakeModelServer::~FakeModelServer() = default;

quint16 FakeModelServer::port() const
{
    return server_->serverPort();
}

QString FakeModelServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

Provider FakeModelServer::provider(const QString& model) const
{
    Provider made;
    // Each call makes a new id, so two providers made from one server are different ones.
    made.id = QUuid::createUuid();
    made.name = QStringLiteral("Fake");
    made.address = address();
    made.api = ProviderAPI::openai;
    ModelEntry entry;
    entry.id = model;
    entry.enabled = true;
    made.models = { entry };
    return made;
}

bool FakeModelServer::listening() const
{
    return server_->isListening();
}

// Lets the system pick a free port and gives it up again, so a connection there is refused as long
// as no other program takes the port.
quint16 FakeModelServer::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void FakeModelServer::enqueue(const Reply& reply)
{
    queue_.append(reply);
}

void FakeModelServer::closeConnections()
{
    // Finds the sockets because accept() makes them direct children of this object.
    const auto sockets = findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly);
    for (QTcpSocket* socket : sockets)
        socket->disconnectFromHost();
}

void FakeModelServer::answerHeld()
{
    // Cleared first, so that requests read from the buffers further down are answered at once and
    // not held again.
    holding_ = false;
    const QList<Held> held = std::exchange(held_, {});
    for (const Held& one : held) {
        // The client may have gone while its request was held.
        if (!one.socket)
            continue;
        answer(one.socket, one.reply, one.bodiless);
        // Whatever came after the held request is read now.
        if (one.socket && buffers_.contains(one.socket))
            readFrom(one.socket);
    }
}

// Changes only the fallbacks: routed replies still win, and so do queued ones for requests that
// are not listings.
void FakeModelServer::serveWebPage()
{
    fallback_ = whole(200, "<html><body>Router</body></html>", "text/html");
    listingFallback_ = fallback_;
}

QList<FakeModelServer::Request> FakeModelServer::requestsTo(const QByteArray& path) const
{
    QList<Request> found;
    for (const Request& request : requests_) {
        if (pathOf(request.path) == path)
            found.append(request);
    }
    return found;
}

FakeModelServer::Reply FakeModelServer::modelList(const QJsonArray& items)
{
    return whole(200, QJsonDocument(QJsonObject { { "object", "list" }, { "data", items } }).toJson());
}

FakeModelServer::Reply FakeModelServer::anthropicPage(
    const QJsonArray& items, bool hasMore, const std::optional<QString>& lastID)
{
    // Without a last id the field is left out altogether, while the first id of an empty page is
    // null.
    QJsonObject page { { "data", items }, { "has_more", hasMore } };
    page.insert(
        "first_id", items.isEmpty() ? QJsonValue(QJsonValue::Null) : items.first().toObject().value("id"));
    if (lastID)
        page.insert("last_id", *lastID);
    return whole(200, QJsonDocument(page).toJson());
}

FakeModelServer::Reply FakeModelServer::modelDetails(const QStringList& capabilities)
{
    return whole(200,
        QJsonDocument(QJsonObject { { "capabilities", QJsonArray::fromStringList(capabilities) } }).toJson());
}

QJsonObject FakeModelServer::item(const QString& id, const QJsonObject& fields)
{
    QJsonObject object = fields;
    // Set last, so it replaces an "id" that came in the fields.
    object.insert("id", id);
    return object;
}

void FakeModelServer::route(const QByteArray& path, const QList<Reply>& replies)
{
    routes_.insert(path, replies);
}

void FakeModelServer::listAnthropic(
    const QByteArray& path, const QJsonArray& models, int pageSize, bool withLastID)
{
    anthropicListings_.insert(path, AnthropicListing { models, pageSize, withLastID });
}

// Tries the sources from the most particular to the most general: route, paged listing, listing
// fallback, queue, fallback. It may use up a reply, so it must run just once for each request.
FakeModelServer::Reply FakeModelServer::replyFor(const Request& request)
{
    const QUrl url(QString::fromLatin1(request.path));
    const QByteArray path = pathOf(request.path);
    // The last reply of a route stays for good: with a 500 and then a 200, the first request gets
    // the 500 and all later ones the 200. An empty list counts as no route.
    if (auto it = routes_.find(path); it != routes_.end() && !it->isEmpty())
        return it->size() > 1 ? it->takeFirst() : it->first();
    if (const auto it = anthropicListings_.constFind(path); it != anthropicListings_.cend()) {
        const QUrlQuery query(url);
        const int limit = query.hasQueryItem("limit") ? query.queryItemValue("limit").toInt() : 20;
        // The smaller of the client's limit and the server's page size: a limit of 1000 with pages
        // of 2 gives 2. At least one, so that a limit of 0 or one that is not a number still moves
        // the paging on.
        const int size = std::max(1, std::min(limit, it->pageSize));
        qsizetype from = 0;
        if (query.hasQueryItem("after_id")) {
            const QString after = query.queryItemValue("after_id", QUrl::FullyDecoded);
            // An id that is not in the list leaves the start at the end, which gives an empty page
            // with nothing more to come.
            from = it->models.size();
            for (qsizetype i = 0; i < it->models.size(); ++i) {
                if (it->models.at(i).toObject().value("id").toString() == after) {
                    from = i + 1;
                    break;
                }
            }
        }
        QJsonArray page;
        for (qsizetype i = from; i < it->models.size() && page.size() < size; ++i)
            page.append(it->models.at(i));
        // Of five models in pages of 2, the page from index 2 ends at 4 and has more; the one from
        // index 4 ends at 5 and has none.
        const bool more = from + page.size() < it->models.size();
        std::optional<QString> last;
        if (it->withLastID && !page.isEmpty())
            last = page.last().toObject().value("id").toString();
        return anthropicPage(page, more, last);
    }
    if (isListing(request.method, path))
        return listingFallback_;
    // Queued replies are used once each, in order.
    return queue_.isEmpty() ? fallback_ : queue_.takeFirst();
}

void FakeModelServer::accept()
{
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        ++connections_;
        // Lets closeConnections() find the socket and ties its life to this object.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { fill(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The maps are keyed by address, which a later socket could be given again, so no
            // entry may outlive its socket.
            buffers_.remove(socket);
            fillLeft_.remove(socket);
            fillChunked_.remove(socket);
            // Deleted later, because the socket is still sending the signal that runs this.
            socket->deleteLater();
        });
        // A secure connection may have brought its request with the end of the handshake.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void FakeModelServer::readFrom(QTcpSocket* socket)
{
    QByteArray& buffer = buffers_[socket];
    buffer.append(socket->readAll());
    // One read may bring several requests or part of one. Whole ones are handled in turn; a part
    // stays in the buffer until more bytes come.
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Names go to lower case so they can be looked up however the client wrote them. Only
            // the first colon splits, so a value such as a host with its port stays whole.
            if (colon > 0)
                request.headers.insert(
                    lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qint64 length = request.headers.value("content-length", "0").toLongLong();
        // The 4 is the blank line's bytes: a head of 100 bytes with a body of 20 needs 124 in the
        // buffer. Without a Content-Length the body counts as empty.
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        // Taken out before the answer, so the same request cannot be read twice.
        buffer.remove(0, headEnd + 4 + length);
        requests_.append(request);
        const Reply reply = replyFor(request);
        const bool bodiless = request.method == "HEAD";
        // The reply is chosen already, so queued replies go out in the order the requests came;
        // only the writing waits.
        if (holding_) {
            held_.append({ socket, reply, bodiless });
            return;
        }
        answer(socket, reply, bodiless);
        // A client that went away while the answer was written ends the connection at once, and
        // with it this socket's buffer.
        if (reply.kind != Reply::Kind::normal || !buffers_.contains(socket))
            return;
    }
}

void FakeModelServer::answer(QTcpSocket* socket, const Reply& reply, bool bodiless)
{
    using Kind = Reply::Kind;
    // The connection stays open, so the client waits until its own patience ends or
    // closeConnections() is called.
    if (reply.kind == Kind::silent)
        return;
    if (reply.kind == Kind::close) {
        socket->disconnectFromHost();
        return;
    }
    if (reply.kind == Kind::garbage) {
        socket->write("\x01\x02 this is not HTTP \xff\xfe\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    // The filler counts too, since Content-Length must cover the whole body although fill() writes
    // that part later.
    qint64 length = reply.fillBytes;
    for (const QByteArray& piece : reply.pieces)
        length += piece.size();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " " + reason(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Cache-Control: no-cache\r\n";
    head += reply.chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                          : "Content-Length: " + QByteArray::number(length) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";
    socket->write(head);
    // An answer to HEAD has headers only; a body would be taken for the start of the next reply.
    if (bodiless)
        return;
    // A reply with filler or of kind reset ignores the gap and writes its pieces at once.
    if ((reply.kind == Kind::normal || reply.kind == Kind::cut) && reply.pieceGapMs > 0
        && reply.fillBytes == 0) {
        writeSpaced(socket, reply, 0);
        return;
    }
    for (const QByteArray& piece : reply.pieces) {
        socket->write(reply.chunked ? chunk(piece) : piece);
        // Hands each piece to the system by itself, so a client may see them arrive apart.
        socket->flush();
    }
    switch (reply.kind) {
    case Kind::normal:
        if (reply.fillBytes > 0) {
            // Both entries must be there before fill() runs, as it reads them. It also writes the
            // closing chunk, which is why only the other branch does so here.
            fillLeft_[socket] = reply.fillBytes;
            fillChunked_[socket] = reply.chunked;
            fill(socket);
        } else if (reply.chunked) {
            socket->write("0\r\n\r\n");
        }
        break;
    case Kind::cut:
        socket->flush();
        // No closing chunk was written, so the client of a chunked reply can tell that it broke
        // off.
        socket->disconnectFromHost();
        break;
    case Kind::reset: {
        socket->flush();
        // abort() throws away what is still unsent, so the pieces get up to a second to leave
        // first.
        socket->waitForBytesWritten(1000);
        // Lingering for zero seconds makes the close a connection reset instead of an orderly end.
        const linger hard { 1, 0 };
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        socket->abort();
        break;
    }
    default:
        break;
    }
}

// Writes one piece and sets a timer for the next, so the event loop turns in between. The end is
// handled one gap after the last piece, or at once when there are no pieces.
void FakeModelServer::writeSpaced(QTcpSocket* socket, const Reply& reply, qsizetype next)
{
    if (next == reply.pieces.size()) {
        if (reply.kind == Reply::Kind::cut) {
            socket->flush();
            socket->disconnectFromHost();
        } else if (reply.chunked) {
            socket->write("0\r\n\r\n");
        }
        return;
    }
    const QByteArray& piece = reply.pieces.at(next);
    socket->write(reply.chunked ? chunk(piece) : piece);
    socket->flush();
    // The reply is copied into the timer's function because the caller's may be gone by then, and
    // the guarded pointer turns null if the socket is deleted during the gap.
    QTimer::singleShot(reply.pieceGapMs, this, [this, socket = QPointer<QTcpSocket>(socket), reply, next] {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            writeSpaced(socket, reply, next + 1);
    });
}

// Runs whenever the socket has sent something, and writes the next stretch of filler: 2.5 MiB go
// out as 1, 1 and 0.5. Sockets without an entry have no filler left and are passed over.
void FakeModelServer::fill(QTcpSocket* socket)
{
    auto it = fillLeft_.find(socket);
    if (it == fillLeft_.end() || socket->bytesToWrite() > fillPieceBytes)
        return;
    const qint64 bytes = std::min(*it, fillPieceBytes);
    const bool chunked = fillChunked_.value(socket);
    socket->write(chunked ? chunk(QByteArray(bytes, 'x')) : QByteArray(bytes, 'x'));
    *it -= bytes;
    if (*it == 0) {
        // With the entry gone, later signals for this socket write nothing more, so the closing
        // chunk is sent once.
        fillLeft_.erase(it);
        if (chunked)
            socket->write("0\r\n\r\n");
    }
}

} // namespace tovanel
