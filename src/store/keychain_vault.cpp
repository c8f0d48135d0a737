#include "store/keychain_vault.h"

#include "store/secret_transport.h"
#include "text/l10n.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QMap>
#include <QScopeGuard>

#include <algorithm>
#include <future>
#include <memory>
#include <system_error>
#include <vector>

#include <qt6keychain/keychain.h>

namespace tovanel {
namespace {

// QtKeychain answers asynchronously. The key is read once, at start-up, before any window, timer or
// task of ours exists, and everything after it needs the key; so a local event loop waits here and
// keeps the call plain and synchronous. Nothing of ours can run inside that loop yet, but a quit
// asked for meanwhile (the terminate signal) ends it early: false then, and the job's answer is
// not one. The keyring still answers that job later, so it is left to finish and delete itself.
template <typename J> bool runToEnd(std::unique_ptr<J>& job)
{
    bool finished = false;
    QEventLoop loop;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished)
        job.release()->setAutoDelete(true);
    return finished;
}

KeyVault::Failure unanswered()
{
    return { qint32(QKeychain::OtherError), {} };
}

KeyVault::Failure failureOf(const QKeychain::Job& job)
{
    return { qint32(job.error()), job.errorString() };
}

using Attributes = QMap<QString, QString>;

QDBusMessage secretsCall(const QString& path, const QString& interface, const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path, interface, method);
}

// The items filed under "user" and "server", the attributes under which QtKeychain files an item's
// key and service: the Secret Service answers with the unlocked ones and the locked ones apart,
// without unlocking any.
QDBusMessage searchCall(const QString& service, const QString& account)
{
    qDBusRegisterMetaType<Attributes>();
    QDBusMessage call = secretsCall(QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    call << QVariant::fromValue(
        Attributes { { QStringLiteral("user"), account }, { QStringLiteral("server"), service } });
    return call;
}

// QtKeychain reports an item in a locked collection as missing: its lookup sees only unlocked items
// once the unlock prompt is dismissed or cannot be shown. Taken at its word, that would make a new
// key, and a later write, once the user unlocks, would replace the real one. The Secret Service
// itself lists locked items without unlocking them. No answer (no Secret Service, another backend)
// leaves QtKeychain's answer standing.
bool lockedItemExists(const QString& service, const QString& account)
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(searchCall(service, account));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return false;
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
    return !locked.isEmpty();
}

// Waits, as runToEnd does, for every call to be answered; false when a quit ended the wait first.
bool answered(const QList<QDBusPendingCall>& calls)
{
    const auto allFinished = [&calls] {
        return std::all_of(
            calls.begin(), calls.end(), [](const QDBusPendingCall& call) { return call.isFinished(); });
    };
    if (allFinished())
        return true;
    QEventLoop loop;
    std::vector<std::unique_ptr<QDBusPendingCallWatcher>> watchers;
    for (const QDBusPendingCall& call : calls) {
        watchers.push_back(std::make_unique<QDBusPendingCallWatcher>(call));
        QObject::connect(watchers.back().get(), &QDBusPendingCallWatcher::finished, &loop, [&] {
            if (allFinished())
                loop.quit();
        });
    }
    if (!allFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return allFinished();
}

bool isReply(const QDBusPendingCall& call, int arguments)
{
    return call.reply().type() == QDBusMessage::ReplyMessage && call.reply().arguments().size() == arguments;
}

// What the direct read came to.
struct Direct {
    enum class Outcome {
        found,
        // Anything but one plain, unlocked item: the keyring library answers instead, as it always did,
        // with its unlock prompt, its other backends and its own failures.
        askTheLibrary,
        // A quit came while the keyring was asked.
        unanswered,
    };
    Outcome outcome = Outcome::askTheLibrary;
    QByteArray data;
};

// The questions of a direct read, asked ahead of time by startReading or at read.
struct Questions {
    std::unique_ptr<SecretTransport> transport;
    QDBusPendingCall opening;
    QDBusPendingCall searching;
};

// Asks the first two questions of a direct read at once: neither needs the other's answer, and
// neither changes the keyring. Nothing when there is no bus to ask on.
std::optional<Questions> ask(
    std::unique_ptr<SecretTransport> transport, const QString& service, const QString& account)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !transport)
        return std::nullopt;
    QDBusMessage open = secretsCall(QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"));
    open << QStringLiteral("dh-ietf1024-sha256-aes128-cbc-pkcs7")
         << QVariant::fromValue(QDBusVariant(transport->publicKey()));
    QDBusPendingCall opening = bus.asyncCall(open);
    QDBusPendingCall searching = bus.asyncCall(searchCall(service, account));
    return Questions { std::move(transport), std::move(opening), std::move(searching) };
}

// The common case of every start, read straight from the Secret Service over the program's own bus
// connection: the keyring library would load libsecret and GLib's D-Bus, open a second connection
// and ask one question at a time, which costs more than the rest of the start-up before the window.
// Reads exactly what the library reads: the one item filed under "user" and "server", whose secret
// it stored as base64 text (its "type" attribute says so), carried encrypted as the library carries it.
Direct readDirectly(Questions asked)
{
    if (!answered({ asked.opening, asked.searching }))
        return { Direct::Outcome::unanswered, {} };
    const QDBusPendingCall& opening = asked.opening;
    const QDBusPendingCall& searching = asked.searching;
    QDBusConnection bus = QDBusConnection::sessionBus();

    QString session;
    if (isReply(opening, 2))
        session = qdbus_cast<QDBusObjectPath>(opening.reply().arguments().at(1)).path();
    // Closed whatever comes, without waiting: the service keeps nothing of it once closed.
    const auto close = qScopeGuard([&bus, &session] {
        if (!session.isEmpty() && session != QStringLiteral("/"))
            bus.asyncCall(secretsCall(
                session, QStringLiteral("org.freedesktop.Secret.Session"), QStringLiteral("Close")));
    });
    if (session.isEmpty() || session == QStringLiteral("/") || !isReply(searching, 2))
        return {};
    const QByteArray servicePublicKey
        = qdbus_cast<QDBusVariant>(opening.reply().arguments().at(0)).variant().toByteArray();
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(searching.reply().arguments().at(0));
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(searching.reply().arguments().at(1));
    if (unlocked.size() != 1 || !locked.isEmpty() || !asked.transport->agree(servicePublicKey))
        return {};

    const QString item = unlocked.first().path();
    QDBusMessage getSecret
        = secretsCall(item, QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("GetSecret"));
    getSecret << QVariant::fromValue(QDBusObjectPath(session));
    QDBusMessage getAttributes
        = secretsCall(item, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    getAttributes << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Attributes");
    const QDBusPendingCall secret = bus.asyncCall(getSecret);
    const QDBusPendingCall attributes = bus.asyncCall(getAttributes);
    if (!answered({ secret, attributes }))
        return { Direct::Outcome::unanswered, {} };
    if (!isReply(secret, 1) || !isReply(attributes, 1))
        return {};
    const auto filed
        = qdbus_cast<Attributes>(qdbus_cast<QDBusVariant>(attributes.reply().arguments().at(0)).variant());
    if (filed.value(QStringLiteral("type")) != QStringLiteral("base64"))
        return {};

    // (oayays): the session, the initialisation vector, the sealed bytes, the content type.
    const QDBusArgument carried = secret.reply().arguments().at(0).value<QDBusArgument>();
    if (carried.currentSignature() != QStringLiteral("(oayays)"))
        return {};
    QDBusObjectPath secretSession;
    QByteArray initialisationVector;
    QByteArray sealed;
    QString contentType;
    carried.beginStructure();
    carried >> secretSession >> initialisationVector >> sealed >> contentType;
    carried.endStructure();
    std::optional<QByteArray> data = KeychainVault::unpackSecret(
        *asked.transport, session, secretSession.path(), initialisationVector, sealed);
    if (!data)
        return {};
    return { Direct::Outcome::found, std::move(*data) };
}

} // namespace

struct KeychainVault::Ahead {
    std::future<std::unique_ptr<SecretTransport>> making;
    std::optional<Questions> questions;
};

KeychainVault::KeychainVault(QString service, QString account)
    : service_(std::move(service))
    , account_(std::move(account))
{
}

KeychainVault::~KeychainVault() = default;

void KeychainVault::prepare()
{
    if (!ahead_)
        ahead_ = std::make_unique<Ahead>();
    if (ahead_->making.valid() || ahead_->questions)
        return;
    try {
        ahead_->making = std::async(std::launch::async, &SecretTransport::make);
    } catch (const std::system_error&) {
        // No thread to spare: the key pair is made when the questions are asked.
    }
}

void KeychainVault::startReading()
{
    prepare();
    if (!ahead_->questions)
        ahead_->questions = ask(
            ahead_->making.valid() ? ahead_->making.get() : SecretTransport::make(), service_, account_);
}

KeyVault::Reading KeychainVault::read()
{
    // Each read asks afresh, unless its questions were asked ahead of it.
    startReading();
    const std::unique_ptr<Ahead> taken = std::move(ahead_);
    Direct direct = taken->questions ? readDirectly(std::move(*taken->questions)) : Direct {};
    if (direct.outcome == Direct::Outcome::found)
        return Found { std::move(direct.data) };
    if (direct.outcome == Direct::Outcome::unanswered)
        return unanswered();

    auto job = std::make_unique<QKeychain::ReadPasswordJob>(service_);
    job->setKey(account_);
    // An unfinished read holds no data: taken as found, it would read as a key of the wrong length,
    // and taken as missing, a new key would replace the real one.
    if (!runToEnd(job))
        return unanswered();
    switch (job->error()) {
    case QKeychain::NoError:
        return Found { job->binaryData() };
    case QKeychain::EntryNotFound:
        if (lockedItemExists(service_, account_)) {
            return Failure { qint32(QKeychain::AccessDenied),
                L10n::text(QStringLiteral(
                    "the keyring that holds it is locked. Unlock it and start Tovanel again.")) };
        }
        return NotFound {};
    default:
        return failureOf(*job);
    }
}

std::optional<QByteArray> KeychainVault::readStraight(const QString& service, const QString& account)
{
    std::optional<Questions> asked = ask(SecretTransport::make(), service, account);
    if (!asked)
        return std::nullopt;
    Direct direct = readDirectly(std::move(*asked));
    if (direct.outcome != Direct::Outcome::found)
        return std::nullopt;
    return std::move(direct.data);
}

std::optional<QByteArray> KeychainVault::unpackSecret(const SecretTransport& transport,
    const QString& session, const QString& secretSession, const QByteArray& initialisationVector,
    const QByteArray& sealed)
{
    if (secretSession != session)
        return std::nullopt;
    std::optional<QByteArray> text = transport.open(initialisationVector, sealed);
    if (!text)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(*text, QByteArray::AbortOnBase64DecodingErrors);
    text->fill('\0');
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

std::optional<KeyVault::Failure> KeychainVault::write(const QByteArray& data)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service_);
    job->setKey(account_);
    job->setBinaryData(data);
    if (!runToEnd(job))
        return unanswered();
    if (job->error() != QKeychain::NoError)
        return failureOf(*job);
    return std::nullopt;
}

} // namespace tovanel
