#include "compute/http_client.h"

#include "compute/reply_fault.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace tovanel::Http {

namespace {

bool secure(const QUrl& url)
{
    return url.scheme() == QLatin1String("https");
}

int portOf(const QUrl& url)
{
    return url.port(secure(url) ? 443 : 80);
}

// During a rest the socket wakes its thread only once this much is waiting: a large body is still
// read as fast as it comes, without filling the kernel's buffer.
constexpr int restWakeBytes = 32 * 1024;

QByteArray poolKey(const QUrl& url, bool direct)
{
    return (direct ? QByteArrayLiteral("direct ") : QByteArrayLiteral("proxied ")) + url.scheme().toUtf8()
        + "://" + url.host(QUrl::FullyEncoded).toUtf8() + ':' + QByteArray::number(portOf(url));
}

// The proxy the system names for this URL; none when it names none this client can speak through.
QNetworkProxy systemProxy(const QUrl& url)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy& proxy : proxies) {
        switch (proxy.type()) {
        case QNetworkProxy::NoProxy:
        case QNetworkProxy::DefaultProxy:
            return QNetworkProxy(QNetworkProxy::NoProxy);
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::Socks5Proxy:
            return proxy;
        default:
            break;
        }
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

} // namespace

// One connection to one server, carrying one exchange at a time.
class Connection : public QObject {
public:
    Connection(Client* client, const QByteArray& key, const QUrl& url, bool direct)
        : QObject(client)
        , client_(client)
        , key_(key)
    {
        if (secure(url))
            socket_ = new QSslSocket(this);
        else
            socket_ = new QTcpSocket(this);
        host_ = url.host();
        port_ = quint16(portOf(url));
        const QNetworkProxy proxy = direct ? QNetworkProxy(QNetworkProxy::NoProxy) : systemProxy(url);
        if (proxy.type() == QNetworkProxy::HttpProxy && !secure(url)) {
            // A plain-HTTP proxy takes the request itself, its target written whole, rather than
            // a tunnel, which many proxies allow only to the secure port.
            absolute_ = true;
            host_ = proxy.hostName();
            port_ = proxy.port();
            viaProxy_ = true;
            if (!proxy.user().isEmpty())
                proxyAuthorization_ = "Basic " + (proxy.user() + u':' + proxy.password()).toUtf8().toBase64();
            socket_->setProxy(QNetworkProxy::NoProxy);
        } else {
            viaProxy_ = proxy.type() != QNetworkProxy::NoProxy;
            socket_->setProxy(proxy);
        }
        idle_.setSingleShot(true);
        idle_.setInterval(Client::idleCloseMs);
        QObject::connect(&idle_, &QTimer::timeout, this, [this] { client_->lost(this); });
        rest_.setSingleShot(true);
        QObject::connect(&rest_, &QTimer::timeout, this, [this] {
            // What waits now is read at once and rests again.
            heard_.start();
            wake();
        });
        if (auto* tls = qobject_cast<QSslSocket*>(socket_))
            QObject::connect(tls, &QSslSocket::encrypted, this, [this] { connected(); });
        else
            QObject::connect(socket_, &QAbstractSocket::connected, this, [this] { connected(); });
        QObject::connect(socket_, &QAbstractSocket::bytesWritten, this, [this] { tell(); });
        QObject::connect(socket_, &QAbstractSocket::readyRead, this, [this] { read(); });
        QObject::connect(socket_, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { failed(error); });
        QObject::connect(socket_, &QAbstractSocket::disconnected, this,
            [this] { failed(QAbstractSocket::RemoteHostClosedError); });
    }

    const QByteArray& key() const { return key_; }

    // Takes the exchange: sends its request now, or once connected.
    void run(Exchange* exchange)
    {
        idle_.stop();
        heard_.invalidate();
        exchange_ = exchange;
        exchange->connection_ = this;
        reused_ = ever_;
        ever_ = true;
        reader_ = ResponseReader(exchange->verb_ == "HEAD");
        received_ = false;
        if (state_ == State::open) {
            write();
            return;
        }
        state_ = State::connecting;
        tell();
        if (auto* tls = qobject_cast<QSslSocket*>(socket_)) {
            if (!QSslSocket::supportsSsl()) {
                fail(NetworkFault::secure);
                return;
            }
            tls->connectToHostEncrypted(host_, port_);
        } else {
            socket_->connectToHost(host_, port_);
        }
    }

    // The exchange is gone (aborted or done): the connection forgets it.
    void letGo()
    {
        exchange_ = nullptr;
        wake();
    }

    void park() { idle_.start(); }

    // Closes at once; nothing more is told.
    void close()
    {
        state_ = State::closed;
        exchange_ = nullptr;
        idle_.stop();
        rest_.stop();
        socket_->disconnect(this);
        socket_->abort();
    }

    bool open() const { return state_ == State::open && socket_->state() == QAbstractSocket::ConnectedState; }

private:
    enum class State { fresh, connecting, open, closed };

    void tell()
    {
        if (exchange_ && exchange_->events_.active)
            exchange_->events_.active();
    }

    void connected()
    {
        if (state_ != State::connecting)
            return;
        state_ = State::open;
        // A request's last bytes must not wait for the server's acknowledgement of the ones before.
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (exchange_)
            write();
    }

    void write()
    {
        QList<Header> headers = exchange_->headers_;
        if (!proxyAuthorization_.isEmpty())
            headers.append({ QByteArrayLiteral("Proxy-Authorization"), proxyAuthorization_ });
        headers.append({ QByteArrayLiteral("Connection"), QByteArrayLiteral("keep-alive") });
        socket_->write(request(exchange_->verb_, exchange_->url_, headers, exchange_->body_, absolute_));
        tell();
    }

    void read()
    {
        const QByteArray bytes = socket_->readAll();
        if (!exchange_) {
            // A kept-alive connection nobody asked anything of has nothing to say.
            if (state_ != State::closed)
                client_->lost(this);
            return;
        }
        received_ = received_ || !bytes.isEmpty();
        const QPointer<Exchange> exchange = exchange_;
        tell();
        if (!exchange || exchange_ != exchange)
            return;
        const ResponseReader::State state = reader_.feed(bytes, [&](QByteArrayView piece) {
            return toldHead() && exchange_->events_.body(piece) && exchange_ == exchange;
        });
        // The exchange may have ended meanwhile: followed elsewhere, or ended by its sender.
        if (!exchange || exchange_ != exchange)
            return;
        if (reader_.hasHead() && !toldHead())
            return;
        switch (state) {
        case ResponseReader::State::done:
            done();
            break;
        case ResponseReader::State::broken:
            fail(NetworkFault::other);
            break;
        case ResponseReader::State::body:
            restIfFast();
            break;
        case ResponseReader::State::head:
            break;
        }
    }

    // A body that comes faster than the sender's rests is read in rests: until a rest is over, the
    // socket reports what comes only once there is much of it, or the connection ends or fails.
    // One that comes slower is read as it comes: a rest would only end with nothing to read, a
    // wake-up more.
    void restIfFast()
    {
        const int restMs = exchange_->events_.restMs;
        if (restMs <= 0)
            return;
        const bool fast = heard_.isValid() && heard_.elapsed() < restMs;
        heard_.start();
        if (!fast)
            return;
        if (!resting_) {
            if (!lowWater(restWakeBytes))
                return;
            resting_ = true;
        }
        rest_.start(restMs);
    }

    // Ends a rest: whatever waits is read at the next turn of the event loop, and whatever comes
    // after as it comes.
    void wake()
    {
        rest_.stop();
        if (resting_)
            lowWater(1);
        resting_ = false;
    }

    // True when the socket takes it (a socket not connected yet has nothing to set).
    bool lowWater(int bytes)
    {
        const qintptr descriptor = socket_->socketDescriptor();
        return descriptor >= 0
            && ::setsockopt(int(descriptor), SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes) == 0;
    }

    // Tells the head once it came, unless it is a redirect, which the client follows instead.
    // False when this connection no longer carries the exchange.
    bool toldHead()
    {
        Exchange* exchange = exchange_;
        if (!exchange)
            return false;
        if (exchange->headTold_)
            return true;
        const Head head = reader_.head();
        // The proxy's own refusal, not the server's: told as the proxy failing, as when a tunnel
        // through it is refused.
        if (absolute_ && head.status == 407) {
            fail(NetworkFault::proxy);
            return false;
        }
        if (head.status >= 300 && head.status <= 399 && head.status != 304 && !head.location.isEmpty()) {
            exchange->detach();
            client_->release(this, false);
            client_->redirect(exchange, head);
            return false;
        }
        exchange->headTold_ = true;
        if (exchange->events_.head)
            exchange->events_.head(head);
        return exchange_ == exchange;
    }

    void done()
    {
        Exchange* exchange = exchange_;
        exchange->detach();
        client_->release(this, reader_.reusable());
        exchange->finish(NetworkFault::none);
    }

    void failed(QAbstractSocket::SocketError error)
    {
        if (state_ == State::closed)
            return;
        // What is still to read comes before the end.
        if (socket_->bytesAvailable() > 0)
            read();
        if (state_ == State::closed)
            return;
        Exchange* exchange = exchange_;
        if (!exchange) {
            client_->lost(this);
            return;
        }
        if (reader_.closed() == ResponseReader::State::done) {
            if (toldHead())
                done();
            return;
        }
        // A kept-alive connection the server closed while it was idle: the request never reached
        // it, so it goes once more on a new connection.
        if (reused_ && !received_ && !exchange->resent_ && error == QAbstractSocket::RemoteHostClosedError) {
            exchange->resent_ = true;
            exchange->detach();
            client_->release(this, false);
            client_->queue(exchange, true);
            return;
        }
        NetworkFault fault = reader_.hasHead() ? NetworkFault::cutShort : networkFault(error);
        // Not even the proxy answered.
        if (viaProxy_ && state_ == State::connecting
            && (fault == NetworkFault::refused || fault == NetworkFault::hostNotFound))
            fault = NetworkFault::proxy;
        fail(fault);
    }

    void fail(NetworkFault fault)
    {
        Exchange* exchange = exchange_;
        if (exchange)
            exchange->detach();
        client_->release(this, false);
        if (exchange)
            exchange->finish(fault);
    }

    Client* client_;
    QByteArray key_;
    QAbstractSocket* socket_ = nullptr;
    QString host_;
    quint16 port_ = 0;
    bool absolute_ = false;
    bool viaProxy_ = false;
    QByteArray proxyAuthorization_;
    QTimer idle_;
    QTimer rest_;
    bool resting_ = false;
    // The last read of the body, or the end of the last rest.
    QElapsedTimer heard_;
    State state_ = State::fresh;
    Exchange* exchange_ = nullptr;
    ResponseReader reader_;
    // Whether the connection carried an exchange before this one, and whether this one's answer
    // brought any byte yet.
    bool ever_ = false;
    bool reused_ = false;
    bool received_ = false;
};

Exchange::Exchange(Client* client, QUrl url, QByteArray verb, QList<Header> headers, QByteArray body,
    bool direct, Events events)
    : QObject(client)
    , client_(client)
    , url_(std::move(url))
    , verb_(std::move(verb))
    , headers_(std::move(headers))
    , body_(std::move(body))
    , direct_(direct)
    , events_(std::move(events))
    , poolKey_(poolKey(url_, direct_))
{
}

void Exchange::detach()
{
    if (connection_)
        connection_->letGo();
    connection_ = nullptr;
}

void Exchange::abort()
{
    if (over_)
        return;
    over_ = true;
    if (Connection* connection = connection_) {
        detach();
        client_->release(connection, false);
    } else {
        client_->drop(this);
    }
    deleteLater();
}

void Exchange::finish(NetworkFault fault)
{
    if (over_)
        return;
    over_ = true;
    detach();
    client_->drop(this);
    deleteLater();
    if (events_.finished)
        events_.finished(fault);
}

Client::Client(QObject* parent)
    : QObject(parent)
{
}

Client::~Client()
{
    // Every socket stops before the connections and exchanges go, so that none tells anything to
    // an exchange that is gone.
    const QObjectList children = this->children();
    for (QObject* child : children) {
        if (auto* connection = dynamic_cast<Connection*>(child))
            connection->close();
    }
}

Exchange* Client::send(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body,
    bool direct, Events events)
{
    QList<Header> headers;
    const QList<QByteArray> names = request.rawHeaderList();
    headers.reserve(names.size());
    for (const QByteArray& name : names)
        headers.append({ name, request.rawHeader(name) });
    auto* exchange
        = new Exchange(this, request.url(), verb, std::move(headers), body, direct, std::move(events));
    const QString scheme = request.url().scheme();
    if (!request.url().isValid() || request.url().host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Told after the caller has its exchange in hand, as every other ending is.
        QTimer::singleShot(0, exchange, [exchange] { exchange->finish(NetworkFault::other); });
        return exchange;
    }
    queue(exchange, false);
    return exchange;
}

void Client::queue(Exchange* exchange, bool first)
{
    Pool& pool = pools_[exchange->poolKey_];
    if (first)
        pool.waiting.prepend(exchange);
    else
        pool.waiting.append(exchange);
    dispatch(exchange->poolKey_);
}

void Client::dispatch(const QByteArray& key)
{
    // Looked up afresh each time: running a request may end it at once and send others.
    for (;;) {
        auto it = pools_.find(key);
        if (it == pools_.end() || it->waiting.isEmpty())
            return;
        Connection* connection = nullptr;
        while (!it->idle.isEmpty() && !connection) {
            Connection* kept = it->idle.takeLast();
            if (kept->open()) {
                connection = kept;
            } else {
                kept->close();
                kept->deleteLater();
                --it->open;
            }
        }
        if (!connection) {
            if (it->open >= maxConnections)
                return;
            const Exchange* next = it->waiting.first();
            connection = new Connection(this, key, next->url_, next->direct_);
            ++it->open;
        }
        connection->run(it->waiting.takeFirst());
    }
}

void Client::drop(Exchange* exchange)
{
    auto it = pools_.find(exchange->poolKey_);
    if (it != pools_.end())
        it->waiting.removeOne(exchange);
}

void Client::release(Connection* connection, bool keep)
{
    Pool& pool = pools_[connection->key()];
    if (keep && connection->open()) {
        pool.idle.append(connection);
        connection->park();
    } else {
        connection->close();
        connection->deleteLater();
        --pool.open;
    }
    // The next waiting request goes once this one's events are told.
    const QByteArray key = connection->key();
    QTimer::singleShot(0, this, [this, key] { dispatch(key); });
}

void Client::lost(Connection* connection)
{
    Pool& pool = pools_[connection->key()];
    if (pool.idle.removeOne(connection)) {
        connection->close();
        connection->deleteLater();
        --pool.open;
    }
}

void Client::redirect(Exchange* exchange, const Head& head)
{
    const QUrl target = exchange->url_.resolved(QUrl::fromEncoded(head.location));
    const bool keepsVerb = head.status == 307 || head.status == 308;
    const bool readOnly = exchange->verb_ == "GET" || exchange->verb_ == "HEAD";
    const bool follow = ++exchange->redirects_ <= maxRedirects && target.isValid()
        && (target.scheme() == QLatin1String("https")
            || (target.scheme() == QLatin1String("http") && !secure(exchange->url_)))
        // The request's key goes with it: only to the server it was meant for.
        && target.host().compare(exchange->url_.host(), Qt::CaseInsensitive) == 0
        // Another verb would be a request the sender never made.
        && (keepsVerb || readOnly);
    if (!follow) {
        exchange->finish(NetworkFault::redirected);
        return;
    }
    exchange->url_ = target;
    exchange->poolKey_ = poolKey(target, exchange->direct_);
    exchange->resent_ = false;
    queue(exchange, false);
}

} // namespace tovanel::Http
