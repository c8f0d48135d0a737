// The built program on a real X server, window manager and keyring: run through scripts/with-desktop.
#include "model/settings.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_windows.h"
#include "store/keychain_vault.h"
#include "store/sealed_file.h"
#include "store/store_key.h"
#include "store/symmetric_key.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace tovanel {
namespace {

constexpr int patienceMs = 20000;

// Polls an outside process's doing until it holds or the patience runs out.
bool eventually(const std::function<bool()>& holds)
{
    for (int waited = 0; waited < patienceMs; waited += 50) {
        if (holds())
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    return holds();
}

void forgetStoreKey()
{
    QKeychain::DeletePasswordJob job(StoreKey::service());
    job.setKey(StoreKey::account());
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

std::optional<SymmetricKey> storeKey()
{
    KeychainVault vault(StoreKey::service(), StoreKey::account());
    const auto loaded = StoreKey::loadOrCreate(vault);
    if (!loaded)
        return std::nullopt;
    return loaded.value().key;
}

// One user's folders, and Tovanel started in them.
class Tovanel {
public:
    Tovanel()
    {
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("XDG_DATA_HOME"), folder_.filePath(QStringLiteral("data")));
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_.filePath(QStringLiteral("config")));
        QDir().mkpath(dataFolder());
    }
    ~Tovanel()
    {
        for (QProcess* p : processes_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
            delete p;
        }
    }

    QString dataFolder() const { return folder_.filePath(QStringLiteral("data/Tovanel")); }

    QProcess* start()
    {
        auto* p = new QProcess();
        p->setProcessEnvironment(env_);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral(TOVANEL_EXE), {});
        EXPECT_TRUE(p->waitForStarted());
        processes_.append(p);
        return p;
    }

    static QString output(QProcess* p) { return QString::fromLocal8Bit(p->readAll()); }

    // Sends the terminate signal and gives the exit code, or -1 when the process did not end.
    static int terminate(QProcess* p)
    {
        ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
        if (!p->waitForFinished(patienceMs))
            return -1;
        return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    }

private:
    QTemporaryDir folder_;
    QProcessEnvironment env_;
    QList<QProcess*> processes_;
};

class E2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection = x11::Connection::open();
        ASSERT_NE(connection, nullptr) << "needs an X server: run through scripts/with-desktop";
        windows = std::make_unique<x11::X11Windows>(*connection);
    }

    // The managed windows of one process.
    QList<WindowInfo> windowsOf(QProcess* p) const
    {
        QList<WindowInfo> found;
        for (const x11::Client& client : windows->clients())
            if (client.info.pid == static_cast<qint32>(p->processId()))
                found.append(client.info);
        return found;
    }

    std::optional<WindowInfo> mainWindowOf(QProcess* p) const
    {
        for (const WindowInfo& w : windowsOf(p))
            if (w.title == QStringLiteral("Tovanel") && w.frame.width() >= 820)
                return w;
        return std::nullopt;
    }

    std::unique_ptr<x11::Connection> connection;
    std::unique_ptr<x11::X11Windows> windows;
};

TEST_F(E2eTest, FirstStartMakesTheKeyShowsTheWindowAndEndsCleanly)
{
    forgetStoreKey();
    Tovanel user;
    QProcess* first = user.start();
    std::optional<WindowInfo> main;
    ASSERT_TRUE(eventually([&] { return (main = mainWindowOf(first)).has_value(); }));
    EXPECT_EQ(main->frame.size(), QSizeF(1216, 800));
    QString log;
    ASSERT_TRUE(eventually([&] {
        log += Tovanel::output(first);
        return log.contains(QStringLiteral("Tovanel: made the store's key"));
    }));

    // A second start hands over to the first and leaves.
    QProcess* second = user.start();
    ASSERT_TRUE(second->waitForFinished(patienceMs));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(windowsOf(second).isEmpty());
    EXPECT_EQ(first->state(), QProcess::Running);

    EXPECT_EQ(Tovanel::terminate(first), 0);

    // A later start finds the key and says nothing about it.
    QProcess* later = user.start();
    ASSERT_TRUE(eventually([&] { return mainWindowOf(later).has_value(); }));
    EXPECT_EQ(Tovanel::terminate(later), 0);
    EXPECT_FALSE(Tovanel::output(later).contains(QStringLiteral("made the store's key")));
}

// An update attempt recorded by an earlier run is judged at start, which changes "settings"; the
// terminate signal right after must still leave that change on disk, sealed with the keyring's key.
TEST_F(E2eTest, ASettingsChangeIsWrittenAtTerminate)
{
    Tovanel user;
    const std::optional<SymmetricKey> found = storeKey();
    ASSERT_TRUE(found.has_value());
    const SymmetricKey& key = *found;
    Settings settings;
    settings.updateApplyAttempted = QStringLiteral("0.0.1");
    const SealedFile file { user.dataFolder() + QStringLiteral("/settings.sealed") };
    ASSERT_FALSE(file.write(encodeJson(settings), key).has_value());

    QProcess* running = user.start();
    ASSERT_TRUE(eventually([&] { return mainWindowOf(running).has_value(); }));
    EXPECT_EQ(Tovanel::terminate(running), 0);

    const auto plain = file.read(key);
    ASSERT_TRUE(bool(plain));
    const auto stored = decodeJsonBytes<Settings>(plain.value());
    ASSERT_TRUE(bool(stored));
    EXPECT_FALSE(stored.value().updateApplyAttempted.has_value());
    EXPECT_FALSE(stored.value().updateApplyFailed.has_value());
}

TEST_F(E2eTest, AJunkProjectsDocumentIsSetAsideAndTold)
{
    Tovanel user;
    ASSERT_TRUE(storeKey().has_value());
    QFile junk(user.dataFolder() + QStringLiteral("/projects.sealed"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("junk, not a sealed box");
    junk.close();

    QProcess* running = user.start();
    // The main window, then the alert over it.
    ASSERT_TRUE(
        eventually([&] { return mainWindowOf(running).has_value() && windowsOf(running).size() >= 2; }));
    const QStringList setAside
        = QDir(user.dataFolder()).entryList({ QStringLiteral("projects.unreadable-*.sealed") }, QDir::Files);
    EXPECT_EQ(setAside.size(), 1);
    EXPECT_FALSE(QFile::exists(user.dataFolder() + QStringLiteral("/projects.sealed")));
    // The terminate signal ends the program even while the alert waits for an answer.
    EXPECT_EQ(Tovanel::terminate(running), 0);
}

} // namespace
} // namespace tovanel
