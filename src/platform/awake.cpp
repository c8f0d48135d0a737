#include "platform/awake.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QString>

namespace tovanel {

namespace {

const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString interface = QStringLiteral("org.freedesktop.ScreenSaver");
// The screen saver lists its inhibitors by these; some desktops show them to the user.
const QString applicationName = QStringLiteral("Tovanel");
const QString reason = QStringLiteral("Tovanel is watching: Keep Machine Awake is on");

} // namespace

Awake::Awake(QDBusConnection bus)
    : bus_(std::move(bus))
{
}

Awake::~Awake() = default;

void Awake::set(bool on)
{
    wanted_ = on;
    if (!on) {
        // An answer still to come is let go of when it arrives.
        if (assertion_)
            release();
        return;
    }
    if (assertion_ || watcher_ || !bus_.isConnected())
        return;
    QDBusMessage inhibit
        = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Inhibit"));
    inhibit << applicationName << reason;
    watcher_ = std::make_unique<QDBusPendingCallWatcher>(bus_.asyncCall(inhibit, callTimeoutMs));
    QObject::connect(watcher_.get(), &QDBusPendingCallWatcher::finished, watcher_.get(),
        [this](QDBusPendingCallWatcher* watcher) { answered(watcher); });
}

void Awake::answered(QDBusPendingCallWatcher* watcher)
{
    // The watcher is inside its own signal: it may only go once control is back at the loop.
    watcher_.release()->deleteLater();
    const QDBusPendingReply<quint32> reply = *watcher;
    // A refusal, a time-out or a missing service all hold nothing; the next switch-on asks again.
    if (reply.isError())
        return;
    assertion_ = reply.value();
    if (!wanted_)
        release();
}

void Awake::release()
{
    QDBusMessage uninhibit
        = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("UnInhibit"));
    uninhibit << *assertion_;
    // Nothing is waited for: a service that has gone away has dropped the inhibition already.
    bus_.send(uninhibit);
    assertion_.reset();
}

} // namespace tovanel
