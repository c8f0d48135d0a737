#pragma once

#include <QDBusConnection>
#include <QtGlobal>

#include <memory>
#include <optional>

class QDBusPendingCallWatcher;

namespace tovanel {

// Keeps the display from going to sleep for lack of user activity while Keep Machine Awake is on,
// so the watched windows stay on screen. It asks the desktop's screen saver service
// (org.freedesktop.ScreenSaver on the session bus) for one inhibition and lets it go when switched
// off. Every call is asynchronous: a slow or hung service never holds up the interface. Without
// such a service nothing is held and nothing is said. Main thread only.
class Awake {
public:
    // How long the service may take to answer before the request counts as refused.
    static constexpr int callTimeoutMs = 5000;

    explicit Awake(QDBusConnection bus = QDBusConnection::sessionBus());
    // Holds on to an inhibition it has: the desktop drops it when the process leaves the bus.
    ~Awake();
    Awake(const Awake&) = delete;
    Awake& operator=(const Awake&) = delete;

    // On asks for an inhibition unless one is held or being asked for; a refusal holds nothing
    // and the next call with on asks again. Off lets go of the inhibition held.
    void set(bool on);

    // The screen saver's cookie of the inhibition held; none while nothing is held.
    std::optional<quint32> assertion() const { return assertion_; }
    // An inhibition has been asked for and its answer has not come yet.
    bool waiting() const { return watcher_ != nullptr; }

private:
    void answered(QDBusPendingCallWatcher* watcher);
    void release();

    QDBusConnection bus_;
    bool wanted_ = false;
    std::optional<quint32> assertion_;
    std::unique_ptr<QDBusPendingCallWatcher> watcher_;
};

} // namespace tovanel
