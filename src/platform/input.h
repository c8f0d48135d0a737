#pragma once

#include "base/cancel.h"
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
    // The user holds a mouse button down (dragging a scroll bar, selecting): a click would end or
    // change what the hand is doing.
    button,
    // Another program holds the keyboard (a screen locker, an open menu): keys would reach it,
    // wherever the focus is.
    keyboard,
    // Another program holds the pointer: a click would reach it, whatever lies under the point.
    pointer,
    // The screen saver is on: the windows acted in are not what the user sees.
    screenSaver,
};

// Whether what holds input back is the user's own hands on the keyboard or mouse, let go in a
// moment, rather than another program or the screen saver.
constexpr bool byHands(InputHeld held)
{
    return held == InputHeld::modifiers || held == InputHeld::button;
}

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
    // that another program holds, or the user's hands holding a modifier key or a mouse button
    // down. Grabs are heard as the window system tells of them to every window they take the
    // input from, without taking anything: the programs in use feel nothing of the question.
    // Asked right before every click, scroll, key and run of typed keys.
    virtual InputHeld held() const = 0;
    // The same, sure of what it heard: a grab heard may have ended unheard, and one taken before
    // this program listened, or on the very window the input is in, was never heard, so the window
    // system is asked itself, in a way that takes the input from no program. Asked once, at the
    // start of a job.
    virtual InputHeld heldForSure() { return held(); }
    // On from the start of a job to its end: a grab that another program takes on a window inside
    // the one the pointer is in is heard as well, wherever the job's input moves the pointer. The
    // window system tells such a grab only to the windows between the pointer and the grab.
    virtual void followPointer(bool /*on*/) { }

    // Runs the step (the checks before an input and the input they guard) as one: no other
    // program's request is carried out in between, so nothing the checks saw changes before the
    // input arrives. The step must not wait, nor let the event loop turn.
    virtual void guarded(const std::function<void()>& step) { step(); }
    // Waits until input posted before has settled (keys bound for typing read by the programs,
    // the buttons of the last click let go), so that no wait comes between the checks and the
    // next input; ends at once when the token is cancelled, then false.
    virtual QCoro::Task<bool> settled(CancelToken cancel) { co_return !cancel.isCancelled(); }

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
    // the event loop has its turn (a long text may take seconds) and what was posted settles.
    // Right before each run, the first included, `goOn` is asked whether to type on, as one step
    // with the run (see guarded); when it says no, what was typed stays and the rest is not typed.
    // A cancelled token ends it at once, also in the middle of a wait. A character that cannot be
    // typed ends it there. Nothing is typed while the user holds a modifier key down, nor with a
    // key the keyboard map makes end the server or switch the terminal.
    virtual QCoro::Task<Typed> type(QString text, std::function<bool()> goOn = {}, CancelToken cancel = {})
        = 0;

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
