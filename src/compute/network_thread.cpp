#include "compute/network_thread.h"

#include "compute/answer_reader.h"
#include "compute/http_client.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QTimer>

#include <memory>

namespace tovanel {

namespace {

using Outcome = Result<QString, ChatFailure>;

using Exchanged = Result<NetworkThread::Answer, ChatFailure>;

class Transfer;
class Plain;

class Home : public QObject {
public:
    // Keeps connections that use no proxy (servers on this machine or the local network) apart from
    // those through the system's proxy; no cookie, cache or credential is kept.
    Http::Client client { this };
    QHash<quint64, Transfer*> transfers;
    // Plain exchanges under way, ended as let go when the thread goes.
    QSet<Plain*> exchanges;
};

// A limit on a quiet wait: it runs out once nothing was heard for its length since the last sign of
// life, and starts counting at the first. A streamed answer brings hundreds of small pieces a
// second; restarting a timer for each would cost more than reading the piece, so the moment of the
// last sign is kept and the one timer waits for what is left.
class QuietLimit {
public:
    // `ms` 0 or less: no limit.
    QuietLimit(QObject* owner, qint64 ms, std::function<void()> ranOut)
        : ms_(std::min<qint64>(ms, std::numeric_limits<int>::max()))
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, owner, [this, ranOut = std::move(ranOut)] {
            const qint64 quietMs = last_.elapsed();
            if (quietMs >= ms_)
                ranOut();
            else
                timer_.start(int(ms_ - quietMs));
        });
    }

    void heard()
    {
        last_.start();
        if (ms_ > 0 && !timer_.isActive())
            timer_.start(int(ms_));
    }

    void stop() { timer_.stop(); }

private:
    qint64 ms_;
    QElapsedTimer last_;
    QTimer timer_;
};

// An answer is read in rests of this length: nothing takes it before it is whole, and a server
// streams a token or so an event, each a wake-up of this thread of its own otherwise. Adds at most
// this much to the moment an answer is whole, which a model takes seconds to make.
constexpr int answerRestMs = 50;

// One request under way, on the network thread.
class Transfer : public QObject {
public:
    enum class Mode { head, events, whole, error };

    Transfer(Home* home, quint64 id, std::shared_ptr<QPromise<Outcome>> promise, ProviderAPI api,
        const Client::Limits& limits)
        : QObject(home)
        , id_(id)
        , home_(home)
        , api_(api)
        , promise_(std::move(promise))
        , idle_(this, limits.idleMs, [this] { end(ChatFailure::timedOut()); })
        , reader_(api)
    {
        overall_.setSingleShot(true);
        overall_.setInterval(int(std::min<qint64>(limits.overallMs, std::numeric_limits<int>::max())));
        QObject::connect(&overall_, &QTimer::timeout, this, [this] { end(ChatFailure::timedOut()); });
        overall_.start();
    }

    // Sends the request. The idle limit counts from the moment the request is on its way: a
    // request waiting for a connection to a server that answers another one slowly is not idle.
    void send(const QNetworkRequest& request, const QByteArray& body, bool direct)
    {
        Http::Events events;
        events.active = [this] { active(); };
        events.head = [this](const Http::Head& head) { decide(head); };
        events.body = [this](QByteArrayView piece) { return read(piece); };
        events.finished = [this](NetworkFault fault) { finished(fault); };
        events.restMs = answerRestMs;
        exchange_ = home_->client.send(request, QByteArrayLiteral("POST"), body, direct, std::move(events));
    }

    // Ends the transfer with this outcome unless it has one already, and stops the exchange.
    void end(const Outcome& outcome);

private:
    void active();
    void decide(const Http::Head& head);
    bool read(QByteArrayView piece);
    void finished(NetworkFault fault);
    void conclude(const Outcome& outcome);
    void forget();

    quint64 id_;
    Home* home_;
    QPointer<Http::Exchange> exchange_;
    ProviderAPI api_;
    std::shared_ptr<QPromise<Outcome>> promise_;
    QuietLimit idle_;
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
    if (exchange_)
        exchange_->abort();
    forget();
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
    if (!done_)
        idle_.heard();
}

void Transfer::forget()
{
    home_->transfers.remove(id_);
    deleteLater();
}

void Transfer::decide(const Http::Head& head)
{
    status_ = head.status;
    if (status_ >= 200 && status_ <= 299)
        mode_ = head.contentType.contains("event-stream") ? Mode::events : Mode::whole;
    else
        mode_ = Mode::error;
}

// Takes a piece of the body; false once the transfer has ended.
bool Transfer::read(QByteArrayView piece)
{
    if (done_)
        return false;
    received_ += piece.size();
    switch (mode_) {
    case Mode::events:
        if (received_ > Client::maxBodyBytes) {
            end(ChatFailure::empty(NetworkFault::tooLarge));
            return false;
        }
        if (!reader_.feed(piece)) {
            end(reader_.result());
            return false;
        }
        return true;
    case Mode::whole:
        if (received_ > Client::maxBodyBytes) {
            end(ChatFailure::empty(NetworkFault::tooLarge));
            return false;
        }
        buffer_.append(piece);
        return true;
    case Mode::error:
        buffer_.append(
            piece.first(std::min<qsizetype>(piece.size(), Client::maxErrorBytes + 1 - buffer_.size())));
        if (buffer_.size() > Client::maxErrorBytes) {
            end(ChatFailure::refused(status_, Client::errorMessage(buffer_)));
            return false;
        }
        return true;
    case Mode::head:
        return true;
    }
    return true;
}

void Transfer::finished(NetworkFault fault)
{
    if (done_)
        return;
    if (status_ == 0) {
        conclude(ChatFailure::unreachable(fault == NetworkFault::none ? NetworkFault::other : fault));
    } else if (mode_ == Mode::error) {
        conclude(ChatFailure::refused(status_, Client::errorMessage(buffer_)));
    } else if (fault != NetworkFault::none) {
        // The connection broke inside an answer: what came so far is not the answer.
        conclude(ChatFailure::unreachable(fault));
    } else if (mode_ == Mode::events && !reader_.ended()) {
        // A body that ends cleanly can still be cut short of the stream's own end.
        conclude(ChatFailure::unreachable(NetworkFault::cutShort));
    } else if (mode_ == Mode::events) {
        conclude(reader_.result());
    } else {
        conclude(Client::whole(buffer_, api_));
    }
    forget();
}

// A plain exchange under way, on the network thread: the whole body is kept.
class Plain : public QObject {
public:
    // `quietMs` (0: none) limits a quiet wait, as the network library keeps a request's transfer
    // time-out.
    Plain(Home* home, std::shared_ptr<QPromise<Exchanged>> promise, int quietMs)
        : QObject(home)
        , home_(home)
        , promise_(std::move(promise))
        , quiet_(this, quietMs, [this] { end(ChatFailure::unreachable(NetworkFault::timedOut)); })
    {
        home_->exchanges.insert(this);
    }

    void send(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body, bool direct)
    {
        Http::Events events;
        events.active = [this] { quiet_.heard(); };
        events.head = [this](const Http::Head& head) { answer_.status = head.status; };
        events.body = [this](QByteArrayView piece) {
            answer_.body.append(piece);
            if (answer_.body.size() <= Client::maxBodyBytes)
                return true;
            end(ChatFailure::unreachable(NetworkFault::tooLarge));
            return false;
        };
        events.finished = [this](NetworkFault fault) {
            if (fault == NetworkFault::none)
                conclude(answer_);
            else
                conclude(ChatFailure::unreachable(fault));
        };
        exchange_ = home_->client.send(request, verb, body, direct, std::move(events));
    }

    // Ends the exchange with this outcome unless it has one already.
    void end(const Exchanged& outcome)
    {
        if (exchange_)
            exchange_->abort();
        conclude(outcome);
    }

private:
    void conclude(const Exchanged& outcome)
    {
        if (done_)
            return;
        done_ = true;
        quiet_.stop();
        home_->exchanges.remove(this);
        promise_->addResult(outcome);
        promise_->finish();
        deleteLater();
    }

    Home* home_;
    std::shared_ptr<QPromise<Exchanged>> promise_;
    QuietLimit quiet_;
    QPointer<Http::Exchange> exchange_;
    NetworkThread::Answer answer_;
    bool done_ = false;
};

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
    // Every transfer ends as let go, and the connections go with the thread that owns them.
    QObject* home = home_;
    QMetaObject::invokeMethod(
        home,
        [home] {
            auto* self = static_cast<Home*>(home);
            const auto transfers = self->transfers.values();
            for (Transfer* transfer : transfers)
                transfer->end(ChatFailure::cancelled());
            const auto exchanges = self->exchanges.values();
            for (Plain* exchange : exchanges)
                exchange->end(ChatFailure::cancelled());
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
            auto* transfer = new Transfer(home, id, std::move(promise), api, limits);
            home->transfers.insert(id, transfer);
            transfer->send(request, body, direct);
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
    auto promise = std::make_shared<QPromise<Exchanged>>();
    promise->start();
    QFuture<Exchanged> future = promise->future();
    Home* home = static_cast<Home*>(home_);
    QMetaObject::invokeMethod(
        home,
        [home, request = std::move(request), verb = std::move(verb), body = std::move(body), direct,
            promise]() mutable {
            auto* plain = new Plain(home, std::move(promise), request.transferTimeout());
            plain->send(request, verb, body, direct);
        },
        Qt::QueuedConnection);
    return future;
}

} // namespace tovanel
