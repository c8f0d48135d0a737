#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

namespace tovanel {

// A stand-in for the desktop's screen saver service, registered under its well-known name on a
// bus connection of its own, so the code under test reaches it exactly as it would the real one.
class FakeScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    enum class Answer { grant, refuse, hold };

    FakeScreenSaver();
    ~FakeScreenSaver() override;

    // Whether the name could be taken on the session bus.
    bool registered() const { return registered_; }

    // How the next Inhibit calls are answered; hold keeps the answer back until release().
    Answer answer = Answer::grant;
    // The (application, reason) of every Inhibit call, in order.
    QList<std::pair<QString, QString>> inhibits;
    // The cookie of every UnInhibit call, in order.
    QList<uint> uninhibits;

    // Answers a held Inhibit call with the cookie.
    void release(uint cookie);
    bool holding() const { return held_.has_value(); }

public slots:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);

private:
    QDBusConnection bus_;
    bool registered_ = false;
    uint nextCookie_ = 100;
    std::optional<QDBusMessage> held_;
};

} // namespace tovanel
