#include "compute/network_thread.h"

#include "compute/answer_reader.h"
#include "compute/reply_fault.h"

#include <QElapsedTimer>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPromise>
#include <QSet>
#include <QTimer>

#include <memory>

namespace tovanel {

namespace {

using Outcome = Result<QString, ChatFailure>;

// A reply that brought no HTTP answer failed on its connection, whatever the library calls it.
NetworkFault connectionFault(QNetworkReply::NetworkError error)
{
    const NetworkFault fault = networkFault(error);
    return fault == NetworkFault::none ? NetworkFault::other : fault;
}

// Qt's default is the application proxy, which is none unless the program sets one; the proxied
// session asks the system instead, as other desktop programs do.
class SystemProxies : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        return QNetworkProxyFactory::systemProxyForQuery(query);
    }
};

// Read in pieces of at most this many bytes, so a fast server cannot fill memory faster than the
// answer is read.
constexpr qint64 readBufferBytes = 4LL * 1024 * 1024;

class Transfer;

class Home : public QObject {
public:
    QNetworkAccessManager* session(bool direct)
    {
        auto& session = direct ? direct_ : proxied_;
        if (!session) {
            session = new QNetworkAccessManager(this);
            if (direct)
                session->setProxy(QNetworkProxy::NoProxy);
            else
                session->setProxyFactory(new SystemProxies);
        }
        return session;
    }

    QHash<quint64, Transfer*> transfers;
    // Plain exchanges under way, ended as let go when the thread goes.
    QSet<QNetworkReply*> exchanges;

private:
    QNetworkAccessManager* direct_ = nullptr;
    QNetworkAccessManager* proxied_ = nullptr;
};

// One request under way, on the network thread.
class Transfer : public QObject {
public:
    enum class Mode { head, events, whole, error };

    Transfer(Home* home, quint64 id, QNetworkReply* reply, std::shared_ptr<QPromise<Outcome>> promise,
        ProviderAPI api, const Client::Limits& limits)
        : QObject(home)
        , id_(id)
        , home_(home)
        , reply_(reply)
        , api_(api)
        , promise_(std::move(promise))
        , idleMs_(std::min<qint64>(limits.idleMs, std::numeric_limits<int>::max()))
        , reader_(api)
    {
        reply_->setParent(this);
        reply_->setReadBufferSize(readBufferBytes);
        idle_.setSingleShot(true);
        overall_.setSingleShot(true);
        overall_.setInterval(int(std::min<qint64>(limits.overallMs, std::numeric_limits<int>::max())));
        QObject::connect(&idle_, &QTimer::timeout, this, [this] { idleCheck(); });
        QObject::connect(&overall_, &QTimer::timeout, this, [this] { end(ChatFailure::timedOut()); });
        // The idle limit counts from the moment the request is on its way: Qt holds requests
        // beyond its connections per server in a queue of its own, and a request waiting there for
        // a slow answer to another one is not idle.
        QObject::connect(reply_, &QNetworkReply::socketStartedConnecting, this, [this] { active(); });
        QObject::connect(reply_, &QNetworkReply::requestSent, this, [this] { active(); });
        QObject::connect(reply_, &QNetworkReply::uploadProgress, this, [this] { active(); });
        QObject::connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { active(); });
        QObject::connect(reply_, &QNetworkReply::readyRead, this, [this] { read(); });
        QObject::connect(reply_, &QNetworkReply::finished, this, [this] { finished(); });
        overall_.start();
    }

    // Ends the transfer with this outcome unless it has one already, and stops the reply.
    void end(const Outcome& outcome);

private:
    void active();
    void idleCheck();
    void decide();
    void read();
    void finished();
    void conclude(const Outcome& outcome);
    void forget();

    quint64 id_;
    Home* home_;
    QNetworkReply* reply_;
    ProviderAPI api_;
    std::shared_ptr<QPromise<Outcome>> promise_;
    qint64 idleMs_;
    // When bytes or progress last came. A streamed answer brings hundreds of small pieces a second;
    // restarting the idle timer for each would cost more than reading the piece.
    QElapsedTimer lastActive_;
    QTimer idle_;
    QTimer overall_;
    Mode mode_ = Mode::head;
    int status_ = 0;
    Client::StreamReader reader_;
    QByteArray buffer_;
    qint64 received_ = 0;
    bool done_ = false;
};

void Transfer::end(const Outcome& outcome)
{
    if (done_)
        return;
    conclude(outcome);
    // Aborting emits finished() at once; the outcome above stands.
    reply_->abort();
}

void Transfer::conclude(const Outcome& outcome)
{
    if (done_)
        return;
    done_ = true;
    idle_.stop();
    overall_.stop();
    buffer_.clear();
    promise_->addResult(outcome);
    promise_->finish();
}

void Transfer::active()
{
    if (done_)
        return;
    lastActive_.start();
    if (!idle_.isActive())
        idle_.start(int(idleMs_));
}

// The idle timer runs from the first sign of life; when it fires, the wait starts again for what is
// left of the limit since the last one.
void Transfer::idleCheck()
{
    const qint64 quietMs = lastActive_.elapsed();
    if (quietMs >= idleMs_)
        end(ChatFailure::timedOut());
    else
        idle_.start(int(idleMs_ - quietMs));
}

void Transfer::forget()
{
    home_->transfers.remove(id_);
    deleteLater();
}

void Transfer::decide()
{
    if (mode_ != Mode::head)
        return;
    status_ = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString type = reply_->header(QNetworkRequest::ContentTypeHeader).toString();
    if (status_ >= 200 && status_ <= 299)
        mode_ = type.contains(QLatin1String("event-stream")) ? Mode::events : Mode::whole;
    else
        mode_ = Mode::error;
}

void Transfer::read()
{
    if (done_)
        return;
    active();
    decide();
    while (!done_ && reply_->bytesAvailable() > 0) {
        // Asking for no more than is there lets the reply hand over the piece it holds without a copy
        // (and without an allocation of the whole limit for every small piece of a stream).
        const QByteArray piece = reply_->read(std::min(reply_->bytesAvailable(), readBufferBytes));
        if (piece.isEmpty())
            break;
        received_ += piece.size();
        switch (mode_) {
        case Mode::events:
            if (received_ > Client::maxBodyBytes) {
                end(ChatFailure::empty(NetworkFault::tooLarge));
                return;
            }
            if (!reader_.feed(piece)) {
                end(reader_.result());
                return;
            }
            break;
        case Mode::whole:
            if (received_ > Client::maxBodyBytes) {
                end(ChatFailure::empty(NetworkFault::tooLarge));
                return;
            }
            buffer_.append(piece);
            break;
        case Mode::error:
            buffer_.append(
                piece.first(std::min<qsizetype>(piece.size(), Client::maxErrorBytes + 1 - buffer_.size())));
            if (buffer_.size() > Client::maxErrorBytes) {
                end(ChatFailure::refused(status_, Client::errorMessage(buffer_)));
                return;
            }
            break;
        case Mode::head:
            break;
        }
    }
}

void Transfer::finished()
{
    if (!done_) {
        read();
    }
    if (!done_) {
        const QNetworkReply::NetworkError error = reply_->error();
        decide();
        if (status_ == 0) {
            switch (error) {
            case QNetworkReply::OperationCanceledError:
                conclude(ChatFailure::cancelled());
                break;
            case QNetworkReply::TimeoutError:
                conclude(ChatFailure::timedOut());
                break;
            default:
                conclude(ChatFailure::unreachable(connectionFault(error)));
                break;
            }
        } else if (mode_ == Mode::error) {
            conclude(ChatFailure::refused(status_, Client::errorMessage(buffer_)));
        } else if (error != QNetworkReply::NoError) {
            // The connection broke inside an answer: what came so far is not the answer.
            conclude(ChatFailure::unreachable(connectionFault(error)));
        } else if (mode_ == Mode::events && !reader_.ended()) {
            // The HTTP layer can take a chunked body cut by the server for a whole one; the stream's
            // own end tells them apart.
            conclude(ChatFailure::unreachable(NetworkFault::cutShort));
        } else if (mode_ == Mode::events) {
            conclude(reader_.result());
        } else {
            conclude(Client::whole(buffer_, api_));
        }
    }
    forget();
}

} // namespace

NetworkThread& NetworkThread::instance()
{
    static NetworkThread network;
    return network;
}

NetworkThread::NetworkThread()
{
    thread_.setObjectName(QStringLiteral("network"));
    home_ = new Home;
    home_->moveToThread(&thread_);
    thread_.start();
}

NetworkThread::~NetworkThread()
{
    // Every transfer ends as let go, and the sessions go with the thread that owns them.
    QObject* home = home_;
    QMetaObject::invokeMethod(
        home,
        [home] {
            auto* self = static_cast<Home*>(home);
            const auto transfers = self->transfers.values();
            for (Transfer* transfer : transfers)
                transfer->end(ChatFailure::cancelled());
            const auto exchanges = self->exchanges.values();
            for (QNetworkReply* reply : exchanges)
                reply->abort();
            delete self;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

QFuture<Outcome> NetworkThread::start(
    quint64 id, QNetworkRequest request, QByteArray body, ProviderAPI api, bool direct, Client::Limits limits)
{
    // The future is taken here, before the request leaves for the network thread, so the caller
    // always has something to wait on.
    auto promise = std::make_shared<QPromise<Outcome>>();
    promise->start();
    QFuture<Outcome> future = promise->future();
    Home* home = static_cast<Home*>(home_);
    QMetaObject::invokeMethod(
        home,
        [home, id, request = std::move(request), body = std::move(body), api, direct, limits,
            promise]() mutable {
            QNetworkReply* reply = home->session(direct)->post(request, body);
            auto* transfer = new Transfer(home, id, reply, std::move(promise), api, limits);
            home->transfers.insert(id, transfer);
        },
        Qt::QueuedConnection);
    return future;
}

void NetworkThread::abort(quint64 id)
{
    Home* home = static_cast<Home*>(home_);
    QMetaObject::invokeMethod(
        home,
        [home, id] {
            if (Transfer* transfer = home->transfers.value(id))
                transfer->end(ChatFailure::cancelled());
        },
        Qt::QueuedConnection);
}

QFuture<Result<NetworkThread::Answer, ChatFailure>> NetworkThread::exchange(
    QNetworkRequest request, QByteArray verb, QByteArray body, bool direct)
{
    using Exchanged = Result<Answer, ChatFailure>;
    auto promise = std::make_shared<QPromise<Exchanged>>();
    promise->start();
    QFuture<Exchanged> future = promise->future();
    Home* home = static_cast<Home*>(home_);
    QMetaObject::invokeMethod(
        home,
        [home, request = std::move(request), verb = std::move(verb), body = std::move(body), direct,
            promise]() mutable {
            QNetworkAccessManager* session = home->session(direct);
            QNetworkReply* reply
                = verb == "GET" ? session->get(request) : session->sendCustomRequest(request, verb, body);
            home->exchanges.insert(reply);
            auto received = std::make_shared<QByteArray>();
            auto done = std::make_shared<bool>(false);
            const auto conclude = [promise, done](const Exchanged& outcome) {
                if (*done)
                    return;
                *done = true;
                promise->addResult(outcome);
                promise->finish();
            };
            QObject::connect(reply, &QNetworkReply::readyRead, home, [reply, received, conclude] {
                received->append(reply->readAll());
                if (received->size() > Client::maxBodyBytes) {
                    conclude(ChatFailure::unreachable(NetworkFault::tooLarge));
                    reply->abort();
                }
            });
            QObject::connect(reply, &QNetworkReply::finished, home, [home, reply, received, conclude] {
                home->exchanges.remove(reply);
                reply->deleteLater();
                received->append(reply->readAll());
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                const QNetworkReply::NetworkError error = reply->error();
                // Codes below 200 are the connection's and the proxy's own: with them the body,
                // if any came, is not the whole answer.
                const bool broken = error != QNetworkReply::NoError && int(error) < 200;
                if (status == 0 || broken) {
                    conclude(ChatFailure::unreachable(connectionFault(error)));
                } else {
                    conclude(Answer { status, *received });
                }
            });
        },
        Qt::QueuedConnection);
    return future;
}

} // namespace tovanel
