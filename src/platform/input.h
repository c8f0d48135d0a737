#pragma once

#include "platform/idle_clock.h"
#include "platform/key_stroke.h"

#include <QCoroTask>
#include <QPointF>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <optional>

namespace tovanel {

// Left, right or double; defined with the steps (identification/step.h).
enum class ClickKind;

// What keeps input from being posted just now.
enum class InputHeld {
    // Nothing: input may be posted.
    free,
    // The user holds Ctrl, Alt, Shift or Super down: a click or a key would combine with it.
    modifiers,
    // Another program holds the keyboard (a screen locker, an open menu): keys would reach it,
    // wherever the focus is.
    keyboard,
    // Another program holds the pointer: a click would reach it, whatever lies under the point.
    pointer,
    // The screen saver is on: the windows acted in are not what the user sees.
    screenSaver,
};

// How typing a text ended.
enum class Typed {
    // Every character went out.
    all,
    // The caller said no more between two runs of keys; the runs before went out.
    stopped,
    // A character could not be typed; the ones before it were.
    failed,
};

// Makes other programs believe the user clicked, scrolled, pressed keys or typed. Every event
// reaches whatever window is under the point or has the keyboard focus, exactly as real input
// would. The checks before acting (the Act switch, the window in use, the covering test, the stop
// key) are the caller's: this only posts. Main thread only.
class Input : public IdleClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Why this program may not act in other programs in this session, or nothing when it may.
    virtual std::optional<QString> withheld() const = 0;

    // What keeps keys and clicks from being posted now: the screen saver, a keyboard or pointer
    // that another program holds (found by taking it for an instant and letting it go at once),
    // or modifier keys the user holds down. Asked right before every click, scroll, key and run
    // of typed keys.
    virtual InputHeld held() const = 0;

    // Moves the pointer to the point (global coordinates), then presses and releases the button:
    // once for left and right, twice back to back for a double click. False, with nothing posted,
    // while the user holds a modifier key down: the click would become a Ctrl- or Shift-click.
    virtual bool click(ClickKind kind, const QPointF& at) = 0;
    // Moves the pointer to the point, then turns the wheel one notch up or down: the three lines
    // that toolkits scroll for one notch. False, with nothing posted, while the user holds a
    // modifier key down (Ctrl and the wheel zoom, Shift turns it sideways).
    virtual bool scroll(bool up, const QPointF& at) = 0;
    // Presses the modifiers, presses and releases the key, and releases the modifiers again, so
    // none is left held. A keysym that only the shifted level of its key gives is pressed with
    // Shift as well. False when the key cannot be posted on this keyboard, while the user holds
    // a modifier key down (it would change what the key does), and for a key of the desktop
    // (`sessionKey`, or a key the keyboard map makes end the server or switch the terminal at a
    // level the stroke may reach); nothing is then posted.
    virtual bool press(const KeyStroke& stroke) = 0;
    // Types the text into the window with the keyboard focus, character by character, through
    // the keyboard; never through the clipboard. The keys go out in runs, and between two runs
    // the event loop has its turn (a long text may take seconds); after each such turn `goOn` is
    // asked whether to type on; when it says no, what was typed stays and the rest is not typed. A
    // character that cannot be typed ends it there. Nothing is typed while the user holds a
    // modifier key down, nor with a key the keyboard map makes end the server or switch the
    // terminal.
    virtual QCoro::Task<Typed> type(QString text, std::function<bool()> goOn = {}) = 0;

    // Where the pointer is now (global coordinates); nothing when it cannot be read.
    virtual std::optional<QPointF> pointer() const = 0;
    // Moves the pointer to the point without pressing anything: how acting gives the pointer back
    // to where the user left it.
    virtual void movePointer(const QPointF& to) = 0;

    // When this program last posted an event; nothing before the first post.
    virtual std::optional<TimePoint> lastPosted() const = 0;
};

// There is no settings pane on this desktop where the user grants the right to act: an X11
// session lets every program post input, so views never offer to open one.
constexpr bool actingSettingsPaneExists = false;

} // namespace tovanel
