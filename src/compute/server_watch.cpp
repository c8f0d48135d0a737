#include "compute/server_watch.h"

#include "base/id_hash.h"
#include "compute/address.h"
#include "compute/compute.h"
#include "compute/scanner.h"
#include "model/app_model.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTcpSocket>
#include <QTimer>

namespace tovanel {

qint64 ServerWatch::waitMs(int silences)
{
    qint64 wait = firstWaitMs;
    for (int i = 1; i < silences && wait < longestWaitMs; ++i)
        wait *= 2;
    return std::min(wait, longestWaitMs);
}

ServerWatch::Knock ServerWatch::connecting(QObject* owner)
{
    return [owner = QPointer<QObject>(owner)](const Provider& provider, std::function<void(bool)> done) {
        const std::optional<QUrl> url = Address::url(provider.address, provider.api);
        if (!url || url->host().isEmpty()) {
            QTimer::singleShot(0, [done] { done(false); });
            return;
        }
        auto* socket = new QTcpSocket(owner.data());
        // As the requests go: straight to a server nearby, through the system's proxy to others.
        QNetworkProxy proxy(QNetworkProxy::NoProxy);
        if (!Address::isLocal(*url)) {
            const QList<QNetworkProxy> proxies
                = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(*url));
            if (!proxies.isEmpty())
                proxy = proxies.first();
        }
        socket->setProxy(proxy);
        auto ended = std::make_shared<bool>(false);
        const auto end = [socket, ended, done](bool answered) {
            if (*ended)
                return;
            *ended = true;
            socket->abort();
            socket->deleteLater();
            done(answered);
        };
        QObject::connect(socket, &QTcpSocket::connected, socket, [end] { end(true); });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [end] { end(false); });
        QTimer::singleShot(knockTimeoutMs, socket, [end] { end(false); });
        const bool secure = url->scheme() == QLatin1String("https");
        socket->connectToHost(url->host(), quint16(url->port(secure ? 443 : 80)));
    };
}

bool ServerWatch::knockClears(NetworkFault fault)
{
    switch (fault) {
    case NetworkFault::none:
    case NetworkFault::refused:
    case NetworkFault::hostNotFound:
    case NetworkFault::timedOut:
    case NetworkFault::offline:
        return true;
    default:
        return false;
    }
}

ServerWatch::ServerWatch(Compute& compute, Knock knock, Scan scan, QObject* parent)
    : QObject(parent)
    , compute_(&compute)
    , knock_(knock ? std::move(knock) : connecting(this))
    , scan_(scan ? std::move(scan) : Scan([compute = QPointer<Compute>(&compute)](const QUuid& provider) {
        Scanner::scanAside(compute, provider);
    }))
{
}

ServerWatch::~ServerWatch()
{
    *alive_ = false;
    if (!compute_)
        return;
    for (const Watched& watched : std::as_const(watched_)) {
        if (watched.timer)
            compute_->clock().cancelTimer(*watched.timer);
    }
}

void ServerWatch::start()
{
    if (started_ || !compute_)
        return;
    started_ = true;
    if (AppModel* model = compute_->model())
        connect(model, &AppModel::settingsChanged, this, &ServerWatch::follow);
    connect(compute_, &Compute::serversChanged, this, &ServerWatch::follow);
    connect(compute_, &Compute::answeredAmiss, this, [this](const QUuid& provider) {
        const QList<Provider> watched = chosen();
        const bool isChosen = std::any_of(
            watched.cbegin(), watched.cend(), [&provider](const Provider& p) { return p.id == provider; });
        if (isChosen)
            scanOnce(provider);
    });
    follow();
}

QList<Provider> ServerWatch::chosen() const
{
    QList<Provider> found;
    AppModel* model = compute_ ? compute_->model() : nullptr;
    if (!model)
        return found;
    const Settings& settings = model->settings();
    for (const std::optional<ModelRef>& ref : { settings.behaviorsDefault, settings.refiningDefault }) {
        if (!ref)
            continue;
        const std::optional<Provider> provider = settings.provider(ref->provider);
        const bool listed = std::any_of(
            found.cbegin(), found.cend(), [&ref](const Provider& p) { return p.id == ref->provider; });
        if (provider && provider->isOn && !listed)
            found.append(*provider);
    }
    return found;
}

void ServerWatch::follow()
{
    if (!compute_)
        return;
    Clock& clock = compute_->clock();
    IdSet still;
    for (const Provider& provider : chosen()) {
        still.insert(provider.id);
        Watched& watched = watched_[provider.id];
        const auto state = compute_->servers().constFind(provider.id);
        const bool heardOf = state != compute_->servers().cend();
        if (heardOf && *state == ServerState::answers) {
            if (watched.timer)
                clock.cancelTimer(*watched.timer);
            watched = Watched { 0, watched.knocking, std::nullopt };
            continue;
        }
        if (watched.knocking || watched.timer)
            continue;
        if (!heardOf) {
            knock(provider);
            continue;
        }
        // Silent by a request or a scan: the next knock after the wait its silences have earned.
        const QUuid id = provider.id;
        watched.timer = clock.callAt(
            clock.monotonicMs() + waitMs(std::max(1, watched.silences)), [this, alive = alive_, id] {
                if (!*alive)
                    return;
                const auto it = watched_.find(id);
                if (it == watched_.end())
                    return;
                it->timer.reset();
                for (const Provider& p : chosen()) {
                    if (p.id == id && compute_ && compute_->servers().value(id) != ServerState::answers)
                        knock(p);
                }
            });
    }
    for (auto it = watched_.begin(); it != watched_.end();) {
        if (still.contains(it.key())) {
            ++it;
            continue;
        }
        if (it->timer)
            clock.cancelTimer(*it->timer);
        it = watched_.erase(it);
    }
}

bool ServerWatch::isNearby(const QUuid& provider) const
{
    AppModel* model = compute_ ? compute_->model() : nullptr;
    const std::optional<Provider> found = model ? model->settings().provider(provider) : std::nullopt;
    const std::optional<QUrl> url = found ? Address::url(found->address, found->api) : std::nullopt;
    return url && Address::isLocal(*url);
}

void ServerWatch::scanOnce(const QUuid& provider)
{
    if (!compute_ || compute_->scannedThisRun().contains(provider))
        return;
    compute_->scannedThisRun().insert(provider);
    scan_(provider);
}

void ServerWatch::knock(const Provider& provider)
{
    watched_[provider.id].knocking = true;
    const QUuid id = provider.id;
    knock_(provider, [this, alive = alive_, id](bool answered) {
        if (*alive)
            heard(id, answered);
    });
}

void ServerWatch::heard(const QUuid& provider, bool answered)
{
    if (!compute_)
        return;
    const auto it = watched_.find(provider);
    const bool heardBefore = compute_->servers().contains(provider);
    const bool wasSilent = compute_->servers().value(provider, ServerState::answers) == ServerState::silent;
    // Something takes connections there, but the requests failed beyond the connection: only a
    // request can tell, so the models list is asked for, and the knocks go on backing off meanwhile.
    const bool undecided
        = answered && wasSilent && !knockClears(compute_->silences().value(provider, NetworkFault::none));
    if (it != watched_.end()) {
        it->knocking = false;
        it->silences = answered && !undecided ? 0 : it->silences + 1;
    }
    if (undecided) {
        scan_(provider);
        follow();
        return;
    }
    // Told after the count above, so that the change it causes schedules the next knock with it.
    compute_->setServer(provider, answered ? ServerState::answers : ServerState::silent);
    const auto scan = compute_->scans().constFind(provider);
    // A server that comes back after its scan of this run failed is scanned again, once, so the
    // settings page does not go on saying it cannot be reached; one that comes up after a silence
    // is asked what it offers, since what came up there may not serve the default. So is a server
    // nearby that answers the first knock: otherwise a default it lacks would be told only when
    // the first request fails. A far server is not asked at its first knock: a start sends no
    // request carrying the user's key far away.
    if (answered && wasSilent && scan != compute_->scans().cend()
        && scan->kind == ScanState::Kind::unreachable)
        scan_(provider);
    else if (answered && (wasSilent || (!heardBefore && isNearby(provider))))
        scanOnce(provider);
    // A server silent again tells no change: the next knock is set here.
    follow();
}

} // namespace tovanel
