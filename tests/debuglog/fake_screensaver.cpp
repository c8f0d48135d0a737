#include "fake_screensaver.h"

#include <QDBusConnectionInterface>

namespace tovanel {

namespace {

const QString connectionName = QStringLiteral("tovanel-fake-screensaver");
const QString serviceName = QStringLiteral("org.freedesktop.ScreenSaver");
const QString objectPath = QStringLiteral("/org/freedesktop/ScreenSaver");

} // namespace

FakeScreenSaver::FakeScreenSaver()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
    registered_ = bus_.isConnected() && bus_.registerObject(objectPath, this, QDBusConnection::ExportAllSlots)
        && bus_.registerService(serviceName);
}

FakeScreenSaver::~FakeScreenSaver()
{
    bus_.unregisterService(serviceName);
    bus_.unregisterObject(objectPath);
    QDBusConnection::disconnectFromBus(connectionName);
}

uint FakeScreenSaver::Inhibit(const QString& application, const QString& reason)
{
    inhibits.append({ application, reason });
    switch (answer) {
    case Answer::grant:
        return ++nextCookie_;
    case Answer::refuse:
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not now"));
        return 0;
    case Answer::hold:
        setDelayedReply(true);
        held_ = message();
        return 0;
    }
    return 0;
}

void FakeScreenSaver::UnInhibit(uint cookie)
{
    uninhibits.append(cookie);
}

void FakeScreenSaver::release(uint cookie)
{
    if (!held_)
        return;
    bus_.send(held_->createReply(QVariant::fromValue(cookie)));
    held_.reset();
}

} // namespace tovanel
