#include "app/single_instance.h"

#include "build_config.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace tovanel {

namespace {

const QByteArray showRequest = "show\n";
constexpr int waitMs = 2000;

// Asks a running instance to show itself; false when none answers.
bool forward(const QString& name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(waitMs))
        return false;
    socket.write(showRequest);
    socket.waitForBytesWritten(waitMs);
    // The running instance closes the connection once it has read the request.
    socket.waitForDisconnected(waitMs);
    return true;
}

} // namespace

QString SingleInstance::socketName()
{
    const QString name = QStringLiteral(TOVANEL_APP_ID ".%1").arg(::getuid());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(name);
    return name;
}

std::unique_ptr<SingleInstance> SingleInstance::claim()
{
    const QString name = socketName();
    // Two starts at the same moment take turns: otherwise each could remove the other's socket.
    const QString lockPath
        = (name.contains(u'/') ? name : QDir::temp().filePath(name)) + QStringLiteral(".lock");
    QLockFile lock(lockPath);
    lock.setStaleLockTime(10000);
    const bool locked = lock.tryLock(waitMs * 3);

    if (forward(name))
        return nullptr;
    auto* server = new QLocalServer();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        // Nobody answered, so the socket is one left behind by a process that ended abruptly.
        QLocalServer::removeServer(name);
        if (!server->listen(name)) {
            qWarning("Tovanel: cannot listen for later starts: %s", qPrintable(server->errorString()));
        }
    }
    if (locked)
        lock.unlock();
    return std::unique_ptr<SingleInstance>(new SingleInstance(server));
}

SingleInstance::SingleInstance(QLocalServer* server)
    : server_(server)
{
    server_->setParent(this);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::answer);
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::answer()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine() && socket->bytesAvailable() < showRequest.size())
                return;
            const QByteArray line = socket->readLine(64);
            socket->disconnectFromServer();
            if (line == showRequest)
                emit reopenRequested();
        });
    }
}

} // namespace tovanel
