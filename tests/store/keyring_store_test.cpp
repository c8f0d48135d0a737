#include "store/keychain_vault.h"
#include "store/sealed_file.h"
#include "store/store.h"
#include "store/store_key.h"

#include "fake_clock.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <qt6keychain/keychain.h>

#include <gtest/gtest.h>

#include <optional>

// A secret as the Secret Service carries it: (oayays).
struct ServiceSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};
Q_DECLARE_METATYPE(ServiceSecret)

QDBusArgument& operator<<(QDBusArgument& out, const ServiceSecret& secret)
{
    out.beginStructure();
    out << secret.session << secret.parameters << secret.value << secret.contentType;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, ServiceSecret& secret)
{
    in.beginStructure();
    in >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    in.endStructure();
    return in;
}

namespace tovanel {
namespace {

using Attributes = QMap<QString, QString>;

QDBusMessage callSecrets(
    const QString& path, const QString& interface, const QString& method, const QVariantList& arguments)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

// The items of the Secret Service filed under our key's attributes: unlocked ones, then locked ones.
std::pair<int, int> itemsFiledFor(const QString& service)
{
    const QDBusMessage reply = callSecrets(QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"),
        { QVariant::fromValue(Attributes {
            { QStringLiteral("user"), StoreKey::account() }, { QStringLiteral("server"), service } }) });
    if (reply.type() != QDBusMessage::ReplyMessage)
        return { -1, -1 };
    return { int(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0)).size()),
        int(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).size()) };
}

// Files an item straight into the default collection, as another program might have, under the
// given attributes and with the given text as its secret; its path, or empty.
QString fileItem(const Attributes& attributes, const QByteArray& text)
{
    qDBusRegisterMetaType<Attributes>();
    qDBusRegisterMetaType<ServiceSecret>();
    const QDBusMessage opened = callSecrets(QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"),
        { QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString())) });
    if (opened.type() != QDBusMessage::ReplyMessage)
        return {};
    const auto session = qdbus_cast<QDBusObjectPath>(opened.arguments().at(1));
    const QDBusMessage item = callSecrets(QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("CreateItem"),
        { QVariantMap { { QStringLiteral("org.freedesktop.Secret.Item.Label"),
                            attributes.value(QStringLiteral("server")) },
              { QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(attributes) } },
            QVariant::fromValue(ServiceSecret { session, {}, text, QStringLiteral("text/plain") }), false });
    if (item.type() != QDBusMessage::ReplyMessage)
        return {};
    return qdbus_cast<QDBusObjectPath>(item.arguments().at(0)).path();
}

void removeItem(const QString& item)
{
    callSecrets(item, QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("Delete"), {});
}

// Each test has its own keyring item, removed afterwards, so reruns start from nothing.
class KeyringStore : public ::testing::Test {
protected:
    void TearDown() override
    {
        QKeychain::DeletePasswordJob remove(service);
        remove.setAutoDelete(false);
        remove.setKey(StoreKey::account());
        QEventLoop loop;
        QObject::connect(&remove, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        remove.start();
        loop.exec();
    }

    const QString service = QStringLiteral("org.tovanel.Tovanel.store.test-%1")
                                .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QTemporaryDir data;
    FakeClock clock;
};

TEST_F(KeyringStore, TheKeyIsMadeOnceAndOpensTheDocumentsAfterARestart)
{
    const QUuid behavior = QUuid::createUuid();
    const QByteArray projects = QByteArray(R"([{"name":"Project"}])");
    const QByteArray settings = QByteArray(R"({"mainLanguage":"English"})");

    KeychainVault firstRun(service, StoreKey::account());
    const auto made = StoreKey::loadOrCreate(firstRun);
    ASSERT_TRUE(made.ok()) << made.failure().description().toStdString();
    EXPECT_TRUE(made.value().created);
    {
        Store store(data.path(), made.value().key, clock);
        store.saveEncoded(QStringLiteral("projects"), projects);
        store.saveEncoded(QStringLiteral("settings"), settings);
        store.keepSnapshot(
            QByteArray("\x89PNG kept"), behavior, QDateTime::fromMSecsSinceEpoch(1714557600123, Qt::UTC));
        store.flush();
    }

    KeychainVault secondRun(service, StoreKey::account());
    const auto found = StoreKey::loadOrCreate(secondRun);
    ASSERT_TRUE(found.ok()) << found.failure().description().toStdString();
    EXPECT_FALSE(found.value().created);
    EXPECT_EQ(found.value().key, made.value().key);

    Store restarted(data.path(), found.value().key, clock);
    const auto raw = [](const QByteArray& plain) { return std::optional<QByteArray>(plain); };
    EXPECT_EQ(restarted.load(QStringLiteral("projects"), QByteArray(), raw), projects);
    EXPECT_EQ(restarted.load(QStringLiteral("settings"), QByteArray(), raw), settings);
    EXPECT_TRUE(restarted.setAside().isEmpty());
    ASSERT_EQ(restarted.keptSnapshotFiles(behavior).size(), 1);
    EXPECT_EQ(SealedFile { restarted.keptSnapshotFiles(behavior).first() }.read(found.value().key).value(),
        QByteArray("\x89PNG kept"));
}

TEST_F(KeyringStore, AnItemThatIsNotAKeyIsReportedAndKept)
{
    KeychainVault vault(service, StoreKey::account());
    ASSERT_EQ(vault.write(QByteArray(16, '\x07')), std::nullopt);

    const auto loaded = StoreKey::loadOrCreate(vault);

    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.failure().kind, StoreKey::Failure::Kind::wrongLength);
    EXPECT_EQ(loaded.failure().foundBytes, 16);
    EXPECT_EQ(std::get<KeyVault::Found>(vault.read()).data, QByteArray(16, '\x07'));
}

// What the keyring library wrote is read straight, byte for byte, in session after session: a shared
// secret that begins with a zero byte (one exchange in 256) is among so many, and must agree the same
// transport key as the service's.
TEST_F(KeyringStore, AKeyTheLibraryWroteIsReadStraightInEverySession)
{
    QByteArray kept;
    for (int i = 0; i < SymmetricKey::size; ++i)
        kept.append(char(i * 37 + (i % 3 == 0 ? 0 : 200)));
    kept[0] = '\0';
    kept[SymmetricKey::size - 1] = '\xff';
    KeychainVault vault(service, StoreKey::account());
    ASSERT_EQ(vault.write(kept), std::nullopt);

    for (int session = 0; session < 1000; ++session)
        ASSERT_EQ(KeychainVault::readStraight(service, StoreKey::account()), kept) << "session " << session;
    EXPECT_EQ(std::get<KeyVault::Found>(vault.read()).data, kept);
}

// Anything but one unlocked item of base64 text is left to the keyring library, which answers as it
// always did.
TEST_F(KeyringStore, OnlyOneUnlockedItemOfBase64TextIsReadStraight)
{
    const Attributes filed { { QStringLiteral("user"), StoreKey::account() },
        { QStringLiteral("server"), service } };
    EXPECT_EQ(KeychainVault::readStraight(service, StoreKey::account()), std::nullopt) << "no item";
    EXPECT_EQ(KeychainVault(service, StoreKey::account()).read(), KeyVault::Reading(KeyVault::NotFound {}));

    Attributes plain = filed;
    plain.insert(QStringLiteral("type"), QStringLiteral("plaintext"));
    const QString plainItem = fileItem(plain, QByteArray("not base64 at all"));
    ASSERT_FALSE(plainItem.isEmpty());
    EXPECT_EQ(KeychainVault::readStraight(service, StoreKey::account()), std::nullopt) << "plain text";
    removeItem(plainItem);

    Attributes base64 = filed;
    base64.insert(QStringLiteral("type"), QStringLiteral("base64"));
    const QString first = fileItem(base64, QByteArray(SymmetricKey::size, '\x11').toBase64());
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(
        KeychainVault::readStraight(service, StoreKey::account()), QByteArray(SymmetricKey::size, '\x11'));
    const QString second = fileItem(base64, QByteArray(SymmetricKey::size, '\x22').toBase64());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(KeychainVault::readStraight(service, StoreKey::account()), std::nullopt) << "two items";
    removeItem(second);

    const QString broken = fileItem(base64, QByteArray("*not base64*"));
    ASSERT_FALSE(broken.isEmpty());
    removeItem(first);
    EXPECT_EQ(KeychainVault::readStraight(service, StoreKey::account()), std::nullopt) << "broken base64";
    removeItem(broken);
}

// A read begun ahead of time, as start-up begins it: it finds the key, and questions asked before the
// key was written still lead to the key written meanwhile.
TEST_F(KeyringStore, AReadBegunAheadFindsTheKeyWrittenMeanwhile)
{
    KeychainVault early(service, StoreKey::account());
    early.prepare();
    early.startReading();
    const QByteArray kept(SymmetricKey::size, '\x42');
    ASSERT_EQ(KeychainVault(service, StoreKey::account()).write(kept), std::nullopt);
    EXPECT_EQ(std::get<KeyVault::Found>(early.read()).data, kept);

    KeychainVault again(service, StoreKey::account());
    again.prepare();
    again.startReading();
    EXPECT_EQ(std::get<KeyVault::Found>(again.read()).data, kept);
}

// The terminate signal during start-up quits while the keyring is still being asked. The unfinished
// answer holds no bytes: read as a key it would be one of the wrong length (with advice to remove
// the item), and read as missing, a new key would be written over the real one.
TEST_F(KeyringStore, AQuitWhileTheKeyringIsAskedIsAFailureThatLeavesTheItemAlone)
{
    KeychainVault vault(service, StoreKey::account());
    const QByteArray kept(SymmetricKey::size, '\x21');
    ASSERT_EQ(vault.write(kept), std::nullopt);

    // As in the program, the keyring is asked from inside the running application, and the quit
    // comes while it is.
    std::optional<Result<StoreKey::Loaded, StoreKey::Failure>> loaded;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        loaded = StoreKey::loadOrCreate(vault);
    });
    QCoreApplication::exec();

    ASSERT_TRUE(loaded.has_value());
    ASSERT_FALSE(loaded->ok());
    EXPECT_EQ(loaded->failure().kind, StoreKey::Failure::Kind::keychain);
    EXPECT_EQ(std::get<KeyVault::Found>(vault.read()).data, kept);
    EXPECT_EQ(itemsFiledFor(service), std::make_pair(1, 0));
}

// A key item that sits in a locked collection: QtKeychain's lookup cannot see it and calls it
// missing. A new key must not be made over it. The collection is our own, made with a password
// through gnome-keyring's own interface, so the harness's login keyring stays unlocked.
TEST_F(KeyringStore, AKeyInALockedCollectionIsAFailureAndNoKeyIsMade)
{
    qDBusRegisterMetaType<Attributes>();
    qDBusRegisterMetaType<ServiceSecret>();
    const QString root = QStringLiteral("/org/freedesktop/secrets");
    const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");

    const QDBusMessage opened = callSecrets(root, serviceInterface, QStringLiteral("OpenSession"),
        { QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString())) });
    ASSERT_EQ(opened.type(), QDBusMessage::ReplyMessage) << opened.errorMessage().toStdString();
    const auto session = qdbus_cast<QDBusObjectPath>(opened.arguments().at(1));

    const QDBusMessage made
        = callSecrets(root, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
            QStringLiteral("CreateWithMasterPassword"),
            { QVariantMap { { QStringLiteral("org.freedesktop.Secret.Collection.Label"),
                  QStringLiteral("Tovanel test ") + service } },
                QVariant::fromValue(ServiceSecret {
                    session, {}, QByteArray("collection password"), QStringLiteral("text/plain") }) });
    ASSERT_EQ(made.type(), QDBusMessage::ReplyMessage) << made.errorMessage().toStdString();
    const QString collection = qdbus_cast<QDBusObjectPath>(made.arguments().at(0)).path();

    const QByteArray keyBytes(SymmetricKey::size, '\x5a');
    const QDBusMessage item = callSecrets(collection, QStringLiteral("org.freedesktop.Secret.Collection"),
        QStringLiteral("CreateItem"),
        { QVariantMap { { QStringLiteral("org.freedesktop.Secret.Item.Label"), service },
              { QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
                  QVariant::fromValue(Attributes { { QStringLiteral("user"), StoreKey::account() },
                      { QStringLiteral("server"), service },
                      { QStringLiteral("type"), QStringLiteral("base64") } }) } },
            QVariant::fromValue(
                ServiceSecret { session, {}, keyBytes.toBase64(), QStringLiteral("text/plain") }),
            false });
    ASSERT_EQ(item.type(), QDBusMessage::ReplyMessage) << item.errorMessage().toStdString();

    // While unlocked, the item is the key.
    KeychainVault vault(service, StoreKey::account());
    const auto unlocked = StoreKey::loadOrCreate(vault);
    ASSERT_TRUE(unlocked.ok()) << unlocked.failure().description().toStdString();
    EXPECT_EQ(unlocked.value().key.bytes(), keyBytes);
    EXPECT_FALSE(unlocked.value().created);

    const QDBusMessage locked = callSecrets(root, serviceInterface, QStringLiteral("Lock"),
        { QVariant::fromValue(QList<QDBusObjectPath> { QDBusObjectPath(collection) }) });
    ASSERT_EQ(locked.type(), QDBusMessage::ReplyMessage) << locked.errorMessage().toStdString();
    ASSERT_EQ(itemsFiledFor(service), std::make_pair(0, 1));
    EXPECT_EQ(KeychainVault::readStraight(service, StoreKey::account()), std::nullopt);

    const auto loaded = StoreKey::loadOrCreate(vault);

    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.failure().kind, StoreKey::Failure::Kind::keychain);
    EXPECT_EQ(loaded.failure().description(),
        QStringLiteral("The keyring would not give Tovanel its key: the keyring that holds it is locked. "
                       "Unlock it and start Tovanel again."));
    EXPECT_EQ(itemsFiledFor(service), std::make_pair(0, 1)) << "no new item beside the locked one";

    callSecrets(
        collection, QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Delete"), {});
}

} // namespace
} // namespace tovanel
