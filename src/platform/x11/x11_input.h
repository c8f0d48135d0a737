#pragma once

#include "platform/input.h"
#include "platform/x11/x11_connection.h"

#include <QHash>

#include <memory>
#include <string_view>
#include <vector>

class QTimer;

namespace tovanel::x11 {

struct KeyPlan;

// Posts input through the XTEST extension, which the X server delivers exactly as it delivers the
// user's own. Characters are typed through the keyboard map: a character some key gives is typed
// with that key (and Shift when its shifted level gives it); any other is typed with a key that
// gives nothing, bound to the character for the moment of typing and freed afterwards. Text goes
// out in runs of keys; a run that needed such bound keys is followed by a pause while the
// programs read the map, spent in the event loop.
//
// Grabs of other programs are heard where the server tells of them: a keyboard grab moves the
// focus (FocusOut and FocusIn of mode Grab), a pointer grab the pointer (LeaveNotify and EnterNotify
// of mode Grab), each told to the windows it takes the input from and to, up to but not into the
// nearest window both lie in. The root and the root's children are listened to from the start; the
// windows the pointer is in below them while a job acts. What no event tells is asked of the server
// at the start of every job, in a way no program feels.
class X11Input final : public Input {
public:
    // `hands` tells how long the user's hands have been still; held, not owned.
    X11Input(const Connection& connection, const IdleClock& hands);
    ~X11Input() override;
    X11Input(const X11Input&) = delete;
    X11Input& operator=(const X11Input&) = delete;

    std::optional<QString> withheld() const override;
    InputHeld held() const override;
    InputHeld heldForSure() override;
    void followPointer(bool on) override;
    void guarded(const std::function<void()>& step) override;
    QCoro::Task<bool> settled(CancelToken cancel) override;
    bool click(ClickKind kind, const QPointF& at) override;
    bool scroll(bool up, const QPointF& at) override;
    bool press(const KeyStroke& stroke) override;
    QCoro::Task<Typed> type(QString text, std::function<bool()> goOn = {}, CancelToken cancel = {}) override;
    std::optional<QPointF> pointer() const override;
    void movePointer(const QPointF& to) override;
    std::optional<TimePoint> lastPosted() const override { return lastPosted_; }
    double handsStill() const override;

    // Whether the core modifier state shows Shift, Control, Alt or Super held down. Keys and text
    // are not posted then: a key the user holds would combine with them, and a letter typed while
    // Control is down is a command to the program, not text.
    static bool userHoldsModifiers(uint16_t coreState);

    // Why acting is withheld, from what the session and the server offer; nothing when it is not.
    static std::optional<QString> withheldFor(bool wayland, bool xtest, bool xinput2);

    // The most characters typed in one run, between two turns of the event loop.
    static constexpr size_t runLength = 32;

private:
    // What one run of keys came to.
    struct Run {
        // The characters that went out (1 for a stroke).
        size_t posted = 0;
        // A character could not be typed, or the stroke not be pressed: nothing after it is.
        bool broken = false;
    };

    void fake(uint8_t type, uint8_t detail, const QPointF& at = {});
    void tap(uint8_t keycode, bool shifted, uint8_t shiftKeycode);
    void roundTrip() const;
    void posted();
    // The input just posted moved the pointer: the job listens along its new path.
    void pointerMoved();
    bool modifiersHeld() const;
    // Posts the stroke, or the first run of the characters.
    Run act(std::u32string_view chars, std::optional<KeyStroke> stroke);
    // Binds the plan's spare keys and reads the map back; false, with them freed again, when the
    // server did not take them.
    bool bind(const KeyPlan& plan, int perKeycode);
    // How much longer keys bound for typing must stay bound before the programs have read them.
    std::chrono::milliseconds settling() const;
    // Whether a button of the last click posted may still be down: a window manager holds the
    // pointer's events until it lets the click go on.
    bool ownButtonsDown() const;
    // Frees the keys bound for typing once the programs have had time to read them; false, with
    // them still bound, when that time is not over within a guarded step, which never waits.
    bool unbind();
    // Hears the grabs the server tells of.
    void heard(const xcb_generic_event_t& event);
    void listenTo(xcb_window_t window);
    // Asks for the keyboard and the pointer on a window never shown, which the server refuses
    // either way without taking anything: what holds them now, whatever was heard.
    void probe();
    // The windows the pointer is in, from the root's child down, as the server tells them.
    std::vector<xcb_window_t> pointerPath() const;
    // Listens along the pointer's path as it is now, and no more along the path it left.
    void follow();
    void listenAlong(const std::vector<xcb_window_t>& path);
    // Lets the modifiers of a stroke up after another program's binding took the stroke, as a
    // person's fingers leave them: once that program has taken the keyboard to read them, or after
    // a short bound.
    void releaseLate();

    const Connection& connection_;
    const IdleClock& hands_;
    bool xtest_ = false;
    bool xinput2_ = false;
    std::optional<TimePoint> lastPosted_;
    TimePoint lastClick_;
    // Spare keys bound for typing and not yet freed: keycode to keysym.
    QHash<uint8_t, quint32> bound_;
    TimePoint boundPostedAt_;
    std::unique_ptr<QTimer> unbindTimer_;
    bool screenSaver_ = false;
    int listener_ = 0;
    // What the server told last: another program holds the keyboard, the pointer.
    bool keyboardGrabbed_ = false;
    bool pointerGrabbed_ = false;
    // Asked for grabs, never shown.
    xcb_window_t unseen_ = XCB_NONE;
    // While a job acts: the windows along the pointer's path whose crossings are heard for it, and
    // whether the pointer has left that path since.
    bool following_ = false;
    std::vector<xcb_window_t> followed_;
    bool pointerLeft_ = false;
    std::unique_ptr<QTimer> followTimer_;
    // Keyboard grabs heard to begin, counted.
    quint64 keyboardGrabs_ = 0;
    // Inside a guarded step, where nothing waits.
    bool guarding_ = false;
    // Modifiers of a stroke still down, to be let up once the step's guard is gone.
    std::vector<uint8_t> lateModifiers_;
    quint64 grabsBeforeLate_ = 0;
    // Cleared when the input goes, so that typing resumed afterwards touches nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovanel::x11
