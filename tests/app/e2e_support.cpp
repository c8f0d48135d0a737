#include "e2e_support.h"

#include "base/json.h"
#include "model/project.h"
#include "store/keychain_vault.h"
#include "store/sealed_file.h"
#include "store/store_key.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <csignal>

namespace tovanel {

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

void keepListening(int ms)
{
    for (int waited = 0; waited < ms; waited += 20) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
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

Tovanel::Tovanel()
{
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("XDG_DATA_HOME"), folder_.filePath(QStringLiteral("data")));
    env_.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_.filePath(QStringLiteral("config")));
    QDir().mkpath(dataFolder());
}

Tovanel::~Tovanel()
{
    for (QProcess* p : processes_) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished();
        }
        delete p;
    }
}

QProcess* Tovanel::start()
{
    auto* p = new QProcess();
    p->setProcessEnvironment(env_);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QStringLiteral(TOVANEL_EXE), {});
    EXPECT_TRUE(p->waitForStarted());
    processes_.append(p);
    return p;
}

int Tovanel::terminate(QProcess* p)
{
    ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
    if (!p->waitForFinished(patienceMs))
        return -1;
    return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
}

void E2eTest::SetUp()
{
    connection = x11::Connection::open();
    ASSERT_NE(connection, nullptr) << "needs an X server: run through scripts/with-desktop";
    windows = std::make_unique<x11::X11Windows>(*connection);
}

QList<WindowInfo> E2eTest::windowsOf(QProcess* p) const
{
    QList<WindowInfo> found;
    for (const x11::Client& client : windows->clients())
        if (client.info.pid == static_cast<qint32>(p->processId()))
            found.append(client.info);
    return found;
}

std::optional<WindowInfo> E2eTest::mainWindowOf(QProcess* p) const
{
    for (const WindowInfo& w : windowsOf(p))
        if (w.title == QStringLiteral("Tovanel") && w.frame.width() >= 820)
            return w;
    return std::nullopt;
}

std::optional<QList<Project>> storedProjects(const SealedFile& file, const SymmetricKey& key)
{
    const auto plain = file.read(key);
    if (!plain)
        return std::nullopt;
    const auto projects = decodeJsonBytes<QList<Project>>(plain.value());
    if (!projects)
        return std::nullopt;
    return projects.value();
}

} // namespace tovanel
