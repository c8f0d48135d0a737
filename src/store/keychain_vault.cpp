#include "store/keychain_vault.h"

#include "text/l10n.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QMap>

#include <memory>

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

// QtKeychain reports an item in a locked collection as missing: its lookup sees only unlocked items
// once the unlock prompt is dismissed or cannot be shown. Taken at its word, that would make a new
// key, and a later write, once the user unlocks, would replace the real one. The Secret Service
// itself lists locked items without unlocking them; "user" and "server" are the attributes under
// which QtKeychain files an item's key and service. No answer (no Secret Service, another backend)
// leaves QtKeychain's answer standing.
bool lockedItemExists(const QString& service, const QString& account)
{
    using Attributes = QMap<QString, QString>;
    qDBusRegisterMetaType<Attributes>();
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
        QStringLiteral("SearchItems"));
    call << QVariant::fromValue(
        Attributes { { QStringLiteral("user"), account }, { QStringLiteral("server"), service } });
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return false;
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
    return !locked.isEmpty();
}

} // namespace

KeychainVault::KeychainVault(QString service, QString account)
    : service_(std::move(service))
    , account_(std::move(account))
{
}

KeyVault::Reading KeychainVault::read()
{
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
