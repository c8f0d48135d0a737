#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace tovanel {

// One input event as the X server's raw event stream reports it, before any window sees it.
// Only what the stop key and the hands clock need is kept: never which key it was beyond its role.
struct RawEvent {
    enum class Kind { keyPress, keyRelease, buttonPress, buttonRelease, motion };
    Kind kind = Kind::motion;
    // The physical (slave) device the event came from.
    int sourceDevice = 0;
    // The key's code for key events, 0 otherwise.
    quint8 keycode = 0;
    // Monotonic milliseconds when it arrived.
    qint64 atMs = 0;
};

// Which key codes play a part in the stop key on the current keyboard map.
struct KeyRoles {
    QSet<quint8> control;
    QSet<quint8> alt;
    QSet<quint8> shift;
    QSet<quint8> super;
    QSet<quint8> backSpace;
};

// Hears the stop key in the raw event stream and keeps the time of the user's own last input.
// It remembers only which modifier keys are held; no other key is kept, logged or passed on.
class RawInputJudge {
public:
    // The devices this program's posted input comes from (the X server's XTEST devices): their
    // events are ours, never the user touching the keyboard or the mouse.
    void setPosterDevices(QSet<int> devices);
    void setKeyRoles(KeyRoles roles);

    // Takes one event in arrival order. True when it is the stop key: BackSpace pressed while
    // exactly Control and Alt are held among Control, Alt, Shift and Super (Caps Lock and the
    // others do not matter). The stop key counts from any device, posted ones included.
    bool take(const RawEvent& event);

    // Monotonic milliseconds of the user's last input; nothing before any.
    std::optional<qint64> lastUserMs() const { return lastUserMs_; }

private:
    QSet<int> posters_;
    KeyRoles roles_;
    QSet<quint8> held_;
    std::optional<qint64> lastUserMs_;
};

// Whether the keyboard options in _XKB_RULES_NAMES (rules, model, layout, variant and options,
// each ended by a NUL) make Ctrl+Alt+BackSpace end the X server.
bool zapsServer(const QByteArray& rulesNames);

// Hears the stop key in every program without taking it from them.
class StopKeyListener {
public:
    virtual ~StopKeyListener() = default;

    // Starts listening if it is not yet and looks again at what may keep it from it; `heard` runs
    // on the main thread each time the key is pressed in any program. May be called any number of
    // times; the last `heard` is the one run.
    virtual void listen(std::function<void()> heard) = 0;
    // Whether the key is heard in other programs too.
    virtual bool heardEverywhere() const = 0;
    // Why it is not, for the user; nothing when it is.
    virtual std::optional<QString> whyNotEverywhere() const = 0;
};

} // namespace tovanel
