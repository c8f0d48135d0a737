#include "platform/x11/x11_input.h"

#include "rules/step.h"

#include "base/clock.h"
#include "base/sleep.h"

#include "platform/session.h"
#include "platform/x11/x11_key_plan.h"
#include "platform/x11/x11_keymap.h"
#include "platform/x11/x11_reply.h"
#include "text/l10n.h"

#include <xcb/screensaver.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <QHash>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tovanel::x11 {

namespace {

constexpr uint8_t leftButton = 1;
constexpr uint8_t rightButton = 3;
constexpr uint8_t wheelUp = 4;
constexpr uint8_t wheelDown = 5;

// After typing with keys bound for the moment, the programs that received them still have to
// read the new map (they are told of it before the keys, and read it when they get to that
// news). Freeing the keys before they have would make them read the freed map instead, and type
// nothing or something else. The keys are freed this long after the last of them went out: from
// the event loop, or at once by the next input that needs the map, waiting out what is left.
constexpr int settleMs = 200;

bool present(xcb_connection_t* c, xcb_extension_t* extension)
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    return data != nullptr && data->present != 0;
}

constexpr uint16_t buttonsMask
    = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;

// The buttons of a click posted this long ago are not this program's any more, if still down.
constexpr int ownClickMs = 400;
// How long the modifiers of a stroke another program's binding took stay down at most, waiting for
// that program to take the keyboard as its binding does before it reads them let go.
constexpr int lateReleaseMs = 250;
// The focus and crossing events' modes that tell of a grab beginning and ending.
constexpr uint8_t modeGrab = 1;
constexpr uint8_t modeUngrab = 2;

constexpr uint8_t modeNormal = 0;

constexpr uint32_t crossings = XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;
constexpr uint32_t grabEvents = XCB_EVENT_MASK_FOCUS_CHANGE | crossings;

// Deeper than any real window tree: a bound for a walk down it.
constexpr size_t deepestPath = 64;
// Readings of the pointer's path that may disagree before listening along it gives up until the
// pointer's next move.
constexpr int pathReadings = 3;

// Whether a grab asked for on a window never shown was refused because another program holds the
// device: the server tells that before it looks at the window.
bool heldByAnother(const std::optional<uint8_t>& status)
{
    return !status || *status == XCB_GRAB_STATUS_ALREADY_GRABBED || *status == XCB_GRAB_STATUS_FROZEN;
}

} // namespace

X11Input::X11Input(const Connection& connection, const IdleClock& hands)
    : connection_(connection)
    , hands_(hands)
    , unbindTimer_(std::make_unique<QTimer>())
    , followTimer_(std::make_unique<QTimer>())
{
    unbindTimer_->setSingleShot(true);
    unbindTimer_->setInterval(settleMs);
    QObject::connect(unbindTimer_.get(), &QTimer::timeout, [this] { unbind(); });
    // Where the pointer went is listened to as soon as the event loop turns.
    followTimer_->setSingleShot(true);
    followTimer_->setInterval(0);
    QObject::connect(followTimer_.get(), &QTimer::timeout, [this] {
        if (following_ && pointerLeft_)
            follow();
    });
    xcb_connection_t* c = connection_.raw();
    xcb_prefetch_extension_data(c, &xcb_test_id);
    xcb_prefetch_extension_data(c, &xcb_input_id);
    xcb_prefetch_extension_data(c, &xcb_screensaver_id);
    xtest_ = present(c, &xcb_test_id);
    screenSaver_ = present(c, &xcb_screensaver_id);
    if (present(c, &xcb_input_id)) {
        auto version
            = owned(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        xinput2_ = version && version->major_version >= 2;
    }

    // A grab takes the focus or the pointer from a window, and every window between it and the
    // root's child it lies in is told; so are the root's children themselves, each listened to as
    // it comes, and the root, for a grab on it.
    listener_ = connection_.listen([this](const xcb_generic_event_t& event) { heard(event); });
    const xcb_window_t root = connection_.root();
    connection_.select(root, grabEvents | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    if (auto tree = owned(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr))) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
            listenTo(children[i]);
    }
    unseen_ = xcb_generate_id(c);
    xcb_create_window(
        c, 0, unseen_, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // A grab taken before this program listened was never told: asked once, now.
    probe();
}

std::optional<QString> X11Input::withheldFor(bool wayland, bool xtest, bool xinput2)
{
    if (wayland)
        return L10n::text(QStringLiteral("This is a Wayland session, and Wayland does not let Tovanel act in "
                                         "other programs. Log in to an X11 session to let Tovanel act."));
    if (!xtest || !xinput2)
        return L10n::text(QStringLiteral("This X server lacks the XTEST or XInput 2 extension, without which "
                                         "Tovanel cannot act in other programs safely."));
    return std::nullopt;
}

X11Input::~X11Input()
{
    *alive_ = false;
    unbind();
    listenAlong({});
    xcb_destroy_window(connection_.raw(), unseen_);
    xcb_flush(connection_.raw());
    connection_.unlisten(listener_);
}

void X11Input::listenTo(xcb_window_t window)
{
    // Listened to for good from now on: not one of the windows a job listens to for a while.
    followed_.erase(std::remove(followed_.begin(), followed_.end(), window), followed_.end());
    connection_.select(window, grabEvents);
}

void X11Input::heard(const xcb_generic_event_t& event)
{
    switch (event.response_type & 0x7f) {
    case XCB_CREATE_NOTIFY: {
        const auto& created = reinterpret_cast<const xcb_create_notify_event_t&>(event);
        if (created.parent == connection_.root())
            listenTo(created.window);
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto& moved = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
        if (moved.parent == connection_.root())
            listenTo(moved.window);
        break;
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
        const uint8_t mode = reinterpret_cast<const xcb_focus_in_event_t&>(event).mode;
        if (mode == modeGrab) {
            if (!keyboardGrabbed_)
                ++keyboardGrabs_;
            keyboardGrabbed_ = true;
        } else if (mode == modeUngrab) {
            keyboardGrabbed_ = false;
        }
        break;
    }
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: {
        const uint8_t mode = reinterpret_cast<const xcb_enter_notify_event_t&>(event).mode;
        if (mode == modeGrab)
            pointerGrabbed_ = true;
        else if (mode == modeUngrab)
            pointerGrabbed_ = false;
        else if (mode == modeNormal && following_ && !pointerLeft_) {
            pointerLeft_ = true;
            followTimer_->start();
        }
        break;
    }
    case 0: {
        // A window listened to along the pointer's path was gone before it was asked.
        const xcb_window_t gone = reinterpret_cast<const xcb_generic_error_t&>(event).resource_id;
        followed_.erase(std::remove(followed_.begin(), followed_.end(), gone), followed_.end());
        break;
    }
    default:
        break;
    }
}

std::chrono::milliseconds X11Input::settling() const
{
    if (bound_.isEmpty())
        return std::chrono::milliseconds::zero();
    const auto left = std::chrono::milliseconds(settleMs)
        - std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - boundPostedAt_);
    // A whole millisecond more, so that the time has surely passed.
    return left >= std::chrono::milliseconds::zero() ? left + std::chrono::milliseconds(1)
                                                     : std::chrono::milliseconds::zero();
}

bool X11Input::ownButtonsDown() const
{
    if (std::chrono::steady_clock::now() - lastClick_ > std::chrono::milliseconds(ownClickMs))
        return false;
    xcb_connection_t* c = connection_.raw();
    auto state = owned(xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_.root()), nullptr));
    return state && (state->mask & buttonsMask) != 0;
}

bool X11Input::unbind()
{
    unbindTimer_->stop();
    if (bound_.isEmpty())
        return true;
    if (const std::chrono::milliseconds left = settling(); left > std::chrono::milliseconds::zero()) {
        // Nothing waits between the checks and the input they guard: the wait belongs before them.
        if (guarding_)
            return false;
        QThread::msleep(static_cast<unsigned long>(left.count()));
    }
    // Only keys that still give what was bound to them are freed: the user may have changed the
    // keyboard map meanwhile.
    xcb_connection_t* c = connection_.raw();
    const Keymap map = Keymap::read(c);
    for (auto it = bound_.cbegin(); it != bound_.cend(); ++it) {
        const std::vector<quint32> syms = map.symsOf(it.key());
        if (syms.empty() || syms.front() != it.value())
            continue;
        const std::vector<xcb_keysym_t> none(size_t(map.perKeycode()), 0);
        xcb_change_keyboard_mapping(c, 1, it.key(), uint8_t(map.perKeycode()), none.data());
    }
    roundTrip();
    bound_.clear();
    return true;
}

bool X11Input::userHoldsModifiers(uint16_t coreState)
{
    return holdsModifiers(coreState);
}

std::optional<QString> X11Input::withheld() const
{
    return withheldFor(waylandSession(), xtest_, xinput2_);
}

bool X11Input::modifiersHeld() const
{
    xcb_connection_t* c = connection_.raw();
    auto state = owned(xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_.root()), nullptr));
    return !state || userHoldsModifiers(state->mask);
}

InputHeld X11Input::held() const
{
    xcb_connection_t* c = connection_.raw();
    const xcb_window_t root = connection_.root();
    const xcb_query_pointer_cookie_t stateCookie = xcb_query_pointer(c, root);
    std::optional<xcb_screensaver_query_info_cookie_t> saverCookie;
    if (screenSaver_)
        saverCookie = xcb_screensaver_query_info(c, root);
    auto state = owned(xcb_query_pointer_reply(c, stateCookie, nullptr));
    if (saverCookie) {
        auto info = owned(xcb_screensaver_query_info_reply(c, *saverCookie, nullptr));
        if (info && (info->state == XCB_SCREENSAVER_STATE_ON || info->state == XCB_SCREENSAVER_STATE_CYCLE))
            return InputHeld::screenSaver;
    }
    // Every grab told before the answers came is heard now.
    connection_.drain();
    if (keyboardGrabbed_)
        return InputHeld::keyboard;
    // No answer at all is as unsure as another program holding the input.
    if (!state)
        return InputHeld::keyboard;
    // A button held down holds the pointer for the window it went down in: the user's hand, not a
    // grab of another program.
    if ((state->mask & buttonsMask) != 0)
        return InputHeld::button;
    if (pointerGrabbed_)
        return InputHeld::pointer;
    if (userHoldsModifiers(state->mask))
        return InputHeld::modifiers;
    return InputHeld::free;
}

void X11Input::probe()
{
    xcb_connection_t* c = connection_.raw();
    // X tells who holds the keyboard or the pointer only to the one that asks for them itself. Asked
    // for on a window never shown, neither is ever given: the focus leaves no window and the
    // pointer no window, so the program in use feels nothing of the question.
    const xcb_grab_keyboard_cookie_t keyboardCookie
        = xcb_grab_keyboard(c, 0, unseen_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    const xcb_grab_pointer_cookie_t pointerCookie = xcb_grab_pointer(
        c, 0, unseen_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
    auto keyboard = owned(xcb_grab_keyboard_reply(c, keyboardCookie, nullptr));
    auto pointer = owned(xcb_grab_pointer_reply(c, pointerCookie, nullptr));
    // Had a server given them after all, they are let go at once.
    if (keyboard && keyboard->status == XCB_GRAB_STATUS_SUCCESS)
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    if (pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS)
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    // Whatever was told before the answers is older than them: what they found is what holds now.
    connection_.drain();
    keyboardGrabbed_ = heldByAnother(keyboard ? std::optional(keyboard->status) : std::nullopt);
    // A button the user holds refuses the pointer too, and is told apart by held().
    pointerGrabbed_ = heldByAnother(pointer ? std::optional(pointer->status) : std::nullopt);
}

InputHeld X11Input::heldForSure()
{
    // A grab heard may have ended unheard, and one on the very window the pointer or the focus is
    // in is told to no window at all.
    probe();
    return held();
}

void X11Input::followPointer(bool on)
{
    following_ = on;
    if (on)
        follow();
    else
        listenAlong({});
}

std::vector<xcb_window_t> X11Input::pointerPath() const
{
    xcb_connection_t* c = connection_.raw();
    std::vector<xcb_window_t> path;
    xcb_window_t inside = connection_.root();
    while (path.size() < deepestPath) {
        auto step = owned(xcb_query_pointer_reply(c, xcb_query_pointer(c, inside), nullptr));
        if (!step || !step->same_screen || step->child == XCB_NONE)
            break;
        path.push_back(step->child);
        inside = step->child;
    }
    return path;
}

void X11Input::follow()
{
    // A grab is told from the window under the pointer up, so every window down to that one is
    // listened to. The pointer may move while its path is read: it is read again once listened
    // along, so that a move after the reading that agrees is heard.
    pointerLeft_ = false;
    std::vector<xcb_window_t> path = pointerPath();
    for (int reading = 1;; ++reading) {
        listenAlong(path);
        std::vector<xcb_window_t> now = pointerPath();
        if (now == path)
            return;
        if (reading == pathReadings)
            break;
        path = std::move(now);
    }
    pointerLeft_ = true;
    followTimer_->start();
}

void X11Input::listenAlong(const std::vector<xcb_window_t>& path)
{
    std::vector<xcb_window_t> kept;
    for (const xcb_window_t window : path) {
        const bool ours = std::find(followed_.begin(), followed_.end(), window) != followed_.end();
        // A window listened to for good (the root's children) is heard anyway, and stays so.
        if (!ours && (connection_.selected(window) & crossings) == crossings)
            continue;
        connection_.select(window, crossings);
        kept.push_back(window);
    }
    for (const xcb_window_t window : followed_) {
        if (std::find(kept.begin(), kept.end(), window) == kept.end())
            connection_.unselect(window, crossings);
    }
    followed_ = std::move(kept);
}

void X11Input::guarded(const std::function<void()>& step)
{
    if (guarding_) {
        step();
        return;
    }
    xcb_connection_t* c = connection_.raw();
    // Held only for the step, which asks and posts without waiting: other programs' requests wait
    // for a few round trips at most.
    xcb_grab_server(c);
    guarding_ = true;
    // The pointer may have gone where nothing listens for the job yet.
    connection_.drain();
    if (following_ && pointerLeft_)
        follow();
    step();
    guarding_ = false;
    xcb_ungrab_server(c);
    xcb_flush(c);
    if (!lateModifiers_.empty())
        releaseLate();
}

QCoro::Task<bool> X11Input::settled(CancelToken cancel)
{
    const std::shared_ptr<bool> alive = alive_;
    for (;;) {
        if (cancel.isCancelled() || !*alive)
            co_return false;
        const std::chrono::milliseconds left = settling();
        const bool buttons = ownButtonsDown();
        if (left == std::chrono::milliseconds::zero() && !buttons)
            break;
        const qint64 wait = buttons ? 5 : left.count();
        co_await SleepAwaiter(Clock::system(), Clock::system().monotonicMs() + wait, cancel);
    }
    // Freed now, outside any step: the map read by the next one is the user's.
    unbind();
    co_return true;
}

void X11Input::releaseLate()
{
    const std::vector<uint8_t> keys = std::exchange(lateModifiers_, {});
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(lateReleaseMs);
    while (std::chrono::steady_clock::now() < until) {
        roundTrip();
        connection_.drain();
        if (keyboardGrabs_ > grabsBeforeLate_ && keyboardGrabbed_)
            break;
        QThread::msleep(2);
    }
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        fake(XCB_KEY_RELEASE, *key);
    roundTrip();
}

double X11Input::handsStill() const
{
    return hands_.handsStill();
}

void X11Input::fake(uint8_t type, uint8_t detail, const QPointF& at)
{
    xcb_test_fake_input(connection_.raw(), type, detail, XCB_CURRENT_TIME, connection_.root(),
        int16_t(std::lround(at.x())), int16_t(std::lround(at.y())), XCB_NONE);
}

void X11Input::pointerMoved()
{
    if (!following_)
        return;
    // The crossings of the move itself are heard first, so that they do not ask for the path to be
    // read once more. Still inside the step, no other program takes a grab before it is listened to.
    connection_.drain();
    follow();
}

void X11Input::roundTrip() const
{
    xcb_connection_t* c = connection_.raw();
    owned(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void X11Input::posted()
{
    // Handed to the server and handled by it before the time is taken.
    roundTrip();
    lastPosted_ = std::chrono::steady_clock::now();
}

bool X11Input::click(ClickKind kind, const QPointF& at)
{
    if (modifiersHeld())
        return false;
    fake(XCB_MOTION_NOTIFY, 0, at);
    const uint8_t button = kind == ClickKind::right ? rightButton : leftButton;
    const int count = kind == ClickKind::double_ ? 2 : 1;
    for (int n = 0; n < count; ++n) {
        fake(XCB_BUTTON_PRESS, button, at);
        fake(XCB_BUTTON_RELEASE, button, at);
    }
    posted();
    lastClick_ = std::chrono::steady_clock::now();
    pointerMoved();
    return true;
}

bool X11Input::scroll(bool up, const QPointF& at)
{
    if (modifiersHeld())
        return false;
    fake(XCB_MOTION_NOTIFY, 0, at);
    const uint8_t button = up ? wheelUp : wheelDown;
    fake(XCB_BUTTON_PRESS, button, at);
    fake(XCB_BUTTON_RELEASE, button, at);
    posted();
    lastClick_ = std::chrono::steady_clock::now();
    pointerMoved();
    return true;
}

std::optional<QPointF> X11Input::pointer() const
{
    xcb_connection_t* c = connection_.raw();
    auto reply = owned(xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_.root()), nullptr));
    if (!reply || !reply->same_screen)
        return std::nullopt;
    return QPointF(reply->root_x, reply->root_y);
}

void X11Input::movePointer(const QPointF& to)
{
    // A window manager that grabs clicks (to raise and focus the window) holds the pointer's
    // events until it lets the click go on; a release still held then would arrive where the
    // pointer has gone since, and the click would miss. So the buttons of a click just posted
    // are let up first, within a bound, before the pointer moves.
    xcb_connection_t* c = connection_.raw();
    for (int look = 0; look < 40; ++look) {
        auto state = owned(xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_.root()), nullptr));
        if (!state || (state->mask & buttonsMask) == 0)
            break;
        QThread::msleep(5);
    }
    // Through XTest like every other post, so that it never counts as the user's own movement.
    fake(XCB_MOTION_NOTIFY, 0, to);
    posted();
}

void X11Input::tap(uint8_t keycode, bool shifted, uint8_t shiftKeycode)
{
    if (shifted)
        fake(XCB_KEY_PRESS, shiftKeycode);
    fake(XCB_KEY_PRESS, keycode);
    fake(XCB_KEY_RELEASE, keycode);
    if (shifted)
        fake(XCB_KEY_RELEASE, shiftKeycode);
}

bool X11Input::press(const KeyStroke& stroke)
{
    // Asked on its own rather than inside a caller's step: what is left of the settling is waited
    // out first, outside the step.
    if (!guarding_)
        unbind();
    Run run;
    guarded([&] { run = act({}, stroke); });
    return run.posted == 1 && !run.broken;
}

QCoro::Task<Typed> X11Input::type(QString text, std::function<bool()> goOn, CancelToken cancel)
{
    const QList<uint> codes = text.toUcs4();
    std::u32string chars;
    chars.reserve(size_t(codes.size()));
    for (const uint code : codes)
        chars.push_back(char32_t(code));
    const std::shared_ptr<bool> alive = alive_;
    std::u32string_view left(chars);
    bool first = true;
    while (!left.empty()) {
        // Between runs the event loop has its turn: the stop key is heard and windows repaint.
        if (!first)
            co_await SleepAwaiter(Clock::system(), Clock::system().monotonicMs(), cancel);
        first = false;
        // Keys bound for the last run stay bound until the programs have read them; the wait for
        // that is spent in the event loop too, before anything is asked, and a stop ends it.
        const bool ready = co_await settled(cancel);
        if (!*alive || !ready)
            co_return Typed::stopped;
        // Asked right before the run, as one step with it: whatever happened meanwhile counts.
        bool stopped = false;
        Run run;
        guarded([&] {
            if (goOn && !goOn()) {
                stopped = true;
                return;
            }
            run = act(left, std::nullopt);
        });
        if (stopped)
            co_return Typed::stopped;
        left.remove_prefix(std::min(run.posted, left.size()));
        if (run.broken || run.posted == 0)
            co_return left.empty() ? Typed::all : Typed::failed;
    }
    co_return Typed::all;
}

bool X11Input::bind(const KeyPlan& plan, int perKeycode)
{
    if (plan.bind.empty())
        return true;
    xcb_connection_t* c = connection_.raw();
    for (const auto& [keycode, sym] : plan.bind) {
        const std::vector<xcb_keysym_t> syms(size_t(perKeycode), sym);
        xcb_change_keyboard_mapping(c, 1, keycode, uint8_t(perKeycode), syms.data());
    }
    // Read back: the keys go out only once the server has the new map.
    const Keymap now = Keymap::read(c);
    bool confirmed = !now.empty();
    for (const auto& [keycode, sym] : plan.bind) {
        const std::vector<quint32> syms = now.symsOf(keycode);
        confirmed = confirmed && !syms.empty() && syms.front() == sym;
    }
    if (confirmed)
        return true;
    for (const auto& [keycode, sym] : plan.bind) {
        const std::vector<xcb_keysym_t> none(size_t(perKeycode), 0);
        xcb_change_keyboard_mapping(c, 1, keycode, uint8_t(perKeycode), none.data());
    }
    roundTrip();
    return false;
}

X11Input::Run X11Input::act(std::u32string_view chars, std::optional<KeyStroke> stroke)
{
    // Keys still bound from the last time are freed first, so the map read below is the user's.
    if (!unbind())
        return { 0, true };
    xcb_connection_t* c = connection_.raw();
    const xcb_query_pointer_cookie_t stateCookie = xcb_query_pointer(c, connection_.root());
    const Keymap map = Keymap::read(c);
    auto state = owned(xcb_query_pointer_reply(c, stateCookie, nullptr));
    if (!state)
        return { 0, true };
    // One run at a time: what comes after it is planned afresh, with the map and the keys held then.
    const KeyPlan plan = planKeys(map, state->mask, chars, stroke, runLength);
    if (plan.refused || !bind(plan, map.perKeycode()))
        return { 0, true };

    if (plan.capsKey)
        tap(*plan.capsKey, false, 0);
    connection_.drain();
    const quint64 grabsBefore = keyboardGrabs_;
    for (const xcb_keycode_t key : plan.modifiers)
        fake(XCB_KEY_PRESS, key);
    Run run;
    run.broken = plan.broken;
    for (const KeyTap& t : plan.taps) {
        tap(t.keycode, t.addShift, plan.shiftKey);
        ++run.posted;
    }
    bool late = false;
    if (!plan.modifiers.empty()) {
        // Another program's binding (a window manager's window switcher) that took the stroke
        // takes the keyboard afterwards to hear its modifiers let go, as a person lets them go a
        // moment later; let go at once, they would never reach it, and it would keep the keyboard.
        roundTrip();
        connection_.drain();
        late = keyboardGrabs_ > grabsBefore;
    }
    if (late) {
        lateModifiers_.assign(plan.modifiers.begin(), plan.modifiers.end());
        grabsBeforeLate_ = keyboardGrabs_;
    } else {
        for (auto key = plan.modifiers.rbegin(); key != plan.modifiers.rend(); ++key)
            fake(XCB_KEY_RELEASE, *key);
    }
    if (plan.capsKey)
        tap(*plan.capsKey, false, 0);
    roundTrip();
    lastPosted_ = std::chrono::steady_clock::now();

    if (!plan.bind.empty()) {
        for (const auto& [keycode, sym] : plan.bind)
            bound_.insert(keycode, sym);
        boundPostedAt_ = std::chrono::steady_clock::now();
        // Freed from the event loop, unless the next run needs the map sooner and frees them first.
        unbindTimer_->start();
    }
    return run;
}

} // namespace tovanel::x11
