#include "platform/x11/x11_input.h"

#include "rules/step.h"

#include "base/clock.h"
#include "base/sleep.h"

#include "platform/session.h"
#include "platform/x11/x11_keymap.h"
#include "platform/x11/x11_reply.h"
#include "text/l10n.h"

#include <xcb/screensaver.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <QHash>
#include <QThread>
#include <QTimer>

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

// One key to tap, with what it needs held.
struct Tap {
    quint32 sym = 0;
    xcb_keycode_t keycode = 0;
    bool shifted = false;
};

} // namespace

X11Input::X11Input(const Connection& connection, const IdleClock& hands)
    : connection_(connection)
    , hands_(hands)
    , unbindTimer_(std::make_unique<QTimer>())
{
    unbindTimer_->setSingleShot(true);
    unbindTimer_->setInterval(settleMs);
    QObject::connect(unbindTimer_.get(), &QTimer::timeout, [this] { unbind(); });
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

void X11Input::unbind()
{
    unbindTimer_->stop();
    if (bound_.isEmpty())
        return;
    if (const std::chrono::milliseconds left = settling(); left > std::chrono::milliseconds::zero())
        QThread::msleep(static_cast<unsigned long>(left.count()));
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
}

bool X11Input::userHoldsModifiers(uint16_t coreState)
{
    return (coreState & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4)) != 0;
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
    if (screenSaver_) {
        auto info = owned(xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, root), nullptr));
        if (info && (info->state == XCB_SCREENSAVER_STATE_ON || info->state == XCB_SCREENSAVER_STATE_CYCLE))
            return InputHeld::screenSaver;
    }
    // A client that holds the keyboard or the pointer gets every key or click, wherever the focus
    // and whatever lies under the point: a lock screen's password field, an open menu. X tells
    // who holds them only to the one that asks for them itself, so both are asked for and, when
    // given, let go at once.
    const xcb_grab_keyboard_cookie_t keyboardCookie
        = xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    auto keyboard = owned(xcb_grab_keyboard_reply(c, keyboardCookie, nullptr));
    if (keyboard && keyboard->status == XCB_GRAB_STATUS_SUCCESS)
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    const xcb_grab_pointer_cookie_t pointerCookie = xcb_grab_pointer(
        c, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
    auto pointer = owned(xcb_grab_pointer_reply(c, pointerCookie, nullptr));
    if (pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS)
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_flush(c);
    // No answer at all is as unsure as a refusal.
    if (!keyboard || keyboard->status != XCB_GRAB_STATUS_SUCCESS)
        return InputHeld::keyboard;
    if (!pointer || pointer->status != XCB_GRAB_STATUS_SUCCESS)
        return InputHeld::pointer;
    if (modifiersHeld())
        return InputHeld::modifiers;
    return InputHeld::free;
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
    constexpr uint16_t buttons
        = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
    xcb_connection_t* c = connection_.raw();
    for (int look = 0; look < 40; ++look) {
        auto state = owned(xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_.root()), nullptr));
        if (!state || (state->mask & buttons) == 0)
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
    const Run run = act({}, stroke);
    return run.posted == 1 && !run.broken;
}

QCoro::Task<Typed> X11Input::type(QString text, std::function<bool()> goOn)
{
    const QList<uint> codes = text.toUcs4();
    std::u32string chars;
    chars.reserve(size_t(codes.size()));
    for (const uint code : codes)
        chars.push_back(char32_t(code));
    const std::shared_ptr<bool> alive = alive_;
    std::u32string_view left(chars);
    const CancelToken never;
    bool first = true;
    while (!left.empty()) {
        // Between runs the event loop has its turn: the stop key is heard and windows repaint.
        // Keys bound for the last run stay bound until the programs have read them; the wait for
        // that is spent there too, never blocking.
        if (!first || !bound_.isEmpty()) {
            // Named, not made inside the wait: a temporary there would not outlive it cleanly.
            const qint64 settleFor = settling().count();
            co_await sleepFor(Clock::system(), settleFor, never);
            if (!*alive)
                co_return Typed::stopped;
            // Asked before the first run too when it had to wait: whatever happened meanwhile counts.
            if (goOn && !goOn())
                co_return Typed::stopped;
        }
        first = false;
        const Run run = act(left, std::nullopt);
        left.remove_prefix(std::min(run.posted, left.size()));
        if (run.broken || run.posted == 0)
            co_return left.empty() ? Typed::all : Typed::failed;
    }
    co_return Typed::all;
}

X11Input::Run X11Input::act(std::u32string_view chars, std::optional<KeyStroke> stroke)
{
    // One run at a time: what comes after it is planned afresh, with the map and the keys held then.
    chars = chars.substr(0, std::min(chars.size(), runLength));
    // Keys still bound from the last time are freed first, so the map read below is the user's.
    unbind();
    xcb_connection_t* c = connection_.raw();
    const xcb_query_pointer_cookie_t stateCookie = xcb_query_pointer(c, connection_.root());
    const Keymap map = Keymap::read(c);
    auto state = owned(xcb_query_pointer_reply(c, stateCookie, nullptr));
    if (map.empty() || !state || userHoldsModifiers(state->mask))
        return { 0, true };
    // The core state carries the keyboard group in bits 13 and 14.
    const int group = (state->mask >> 13) & 3;
    const bool capsLocked = (state->mask & XCB_MOD_MASK_LOCK) != 0;

    auto plainKey = [&map](quint32 sym) -> std::optional<xcb_keycode_t> {
        const std::optional<KeyPlace> place = map.find(sym, 0);
        if (!place || place->shifted)
            return std::nullopt;
        return place->keycode;
    };
    const std::optional<xcb_keycode_t> shiftKey
        = plainKey(keysym::shiftL) ? plainKey(keysym::shiftL) : plainKey(keysym::shiftR);

    // Keys of the desktop are never posted, whoever asks: a rule stored by hand reaches this too.
    if (stroke && sessionKey(*stroke) != SessionKey::none)
        return { 0, true };

    // The modifiers of a stroke, held as real keys around it, in the order they are pressed.
    std::vector<xcb_keycode_t> modifiers;
    if (stroke) {
        auto add = [&](bool wanted, std::initializer_list<quint32> syms) {
            if (!wanted)
                return true;
            for (const quint32 sym : syms) {
                if (const std::optional<xcb_keycode_t> key = plainKey(sym)) {
                    modifiers.push_back(*key);
                    return true;
                }
            }
            return false;
        };
        const KeyModifiers& m = stroke->modifiers;
        if (!add(m.control, { keysym::controlL, keysym::controlR })
            || !add(m.alt, { keysym::altL, keysym::metaL, keysym::altR })
            || !add(m.shift, { keysym::shiftL, keysym::shiftR })
            || !add(m.super, { keysym::superL, keysym::superR }))
            return { 0, true };
    }

    // Nor is a key whose map ends the server or switches the terminal at a level the keys held
    // may reach: the user's keyboard map decides what a key does, not its name. Shift reaches the
    // first two levels of a group; with Control, Alt or Super held, a key's type may pick any
    // level, and so may a group beyond the second.
    const bool anyLevel = group >= 2
        || (stroke && (stroke->modifiers.control || stroke->modifiers.alt || stroke->modifiers.super));
    std::vector<xcb_keycode_t> pressed = modifiers;
    if (shiftKey)
        pressed.push_back(*shiftKey);
    if (capsLocked && !stroke) {
        if (const std::optional<xcb_keycode_t> caps = plainKey(keysym::capsLock))
            pressed.push_back(*caps);
    }
    if (stroke) {
        if (const std::optional<KeyPlace> place = group < 2 ? map.find(stroke->keysym, group) : std::nullopt)
            pressed.push_back(place->keycode);
    } else {
        for (const char32_t ch : chars) {
            const std::optional<CharKeysym> sym = keysymForChar(ch);
            if (!sym)
                break;
            for (const std::optional<quint32> one : { std::optional<quint32>(sym->sym), sym->alternative }) {
                if (!one)
                    continue;
                if (const std::optional<KeyPlace> place = group < 2 ? map.find(*one, group) : std::nullopt)
                    pressed.push_back(place->keycode);
            }
        }
    }
    for (const xcb_keycode_t key : pressed) {
        if (map.endsSession(key, anyLevel))
            return { 0, true };
    }

    // What each character or the stroke's key is typed with; keysyms that no key gives get a
    // spare key, as many at once as there are spare keys.
    const std::vector<xcb_keycode_t> spare = map.spare();
    std::vector<quint32> wanted;
    bool allTypable = true;
    if (stroke) {
        wanted.push_back(stroke->keysym);
    } else {
        for (const char32_t ch : chars) {
            const std::optional<CharKeysym> sym = keysymForChar(ch);
            if (!sym) {
                // A control character: type what comes before it and say it stopped there.
                allTypable = false;
                break;
            }
            wanted.push_back(sym->sym);
            if (sym->alternative && group < 2 && !map.find(sym->sym, group)
                && map.find(*sym->alternative, group))
                wanted.back() = *sym->alternative;
        }
    }

    // Gather one run of keys, binding spare keys until they run out.
    std::vector<Tap> taps;
    QHash<quint32, xcb_keycode_t> bound;
    for (const quint32 sym : wanted) {
        Tap tapped { sym, 0, false };
        const std::optional<KeyPlace> place = group < 2 ? map.find(sym, group) : std::nullopt;
        if (place && (!place->shifted || shiftKey || stroke)) {
            tapped.keycode = place->keycode;
            tapped.shifted = place->shifted;
        } else if (bound.contains(sym)) {
            tapped.keycode = bound.value(sym);
        } else if (size_t(bound.size()) < spare.size()) {
            tapped.keycode = spare[size_t(bound.size())];
            bound.insert(sym, tapped.keycode);
        } else {
            break;
        }
        taps.push_back(tapped);
    }
    // No key gives the first and no key is free to bind: nothing can be typed.
    if (taps.empty())
        return { 0, true };

    // Bind, then read the map back: the keys go out only once the server has the new map.
    for (auto it = bound.cbegin(); it != bound.cend(); ++it) {
        const std::vector<xcb_keysym_t> syms(size_t(map.perKeycode()), it.key());
        xcb_change_keyboard_mapping(c, 1, it.value(), uint8_t(map.perKeycode()), syms.data());
    }
    if (!bound.isEmpty()) {
        const Keymap now = Keymap::read(c);
        bool confirmed = !now.empty();
        for (auto it = bound.cbegin(); it != bound.cend() && confirmed; ++it) {
            const std::vector<quint32> syms = now.symsOf(it.value());
            confirmed = !syms.empty() && syms.front() == it.key();
        }
        if (!confirmed) {
            for (auto it = bound.cbegin(); it != bound.cend(); ++it) {
                const std::vector<xcb_keysym_t> none(size_t(map.perKeycode()), 0);
                xcb_change_keyboard_mapping(c, 1, it.value(), uint8_t(map.perKeycode()), none.data());
            }
            roundTrip();
            return { 0, true };
        }
    }

    // Caps Lock would turn the letters typed into capitals: unlock it for the moment.
    const std::optional<xcb_keycode_t> capsKey
        = capsLocked && !stroke ? plainKey(keysym::capsLock) : std::nullopt;
    if (capsKey)
        tap(*capsKey, false, 0);
    for (const xcb_keycode_t key : modifiers)
        fake(XCB_KEY_PRESS, key);
    Run run;
    run.broken = !allTypable && taps.size() == wanted.size();
    for (const Tap& t : taps) {
        // A stroke's modifiers already hold Shift when it asks for it.
        const bool shiftHeld = stroke && stroke->modifiers.shift;
        const bool addShift = t.shifted && !shiftHeld;
        if (addShift && !shiftKey) {
            run.broken = true;
            break;
        }
        tap(t.keycode, addShift, shiftKey.value_or(0));
        ++run.posted;
    }
    for (auto key = modifiers.rbegin(); key != modifiers.rend(); ++key)
        fake(XCB_KEY_RELEASE, *key);
    if (capsKey)
        tap(*capsKey, false, 0);
    roundTrip();
    lastPosted_ = std::chrono::steady_clock::now();

    if (!bound.isEmpty()) {
        for (auto it = bound.cbegin(); it != bound.cend(); ++it)
            bound_.insert(it.value(), it.key());
        boundPostedAt_ = std::chrono::steady_clock::now();
        // Freed from the event loop, unless the next run needs the map sooner and frees them first.
        unbindTimer_->start();
    }
    return run;
}

} // namespace tovanel::x11
