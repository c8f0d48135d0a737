#include "platform/x11/x11_input.h"

#include "rules/step.h"

#include "platform/session.h"
#include "platform/x11/x11_keymap.h"
#include "platform/x11/x11_reply.h"
#include "text/l10n.h"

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
    xtest_ = present(c, &xcb_test_id);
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
    unbind();
}

void X11Input::unbind()
{
    unbindTimer_->stop();
    if (bound_.isEmpty())
        return;
    const auto left
        = std::chrono::milliseconds(settleMs) - (std::chrono::steady_clock::now() - boundPostedAt_);
    if (left > std::chrono::milliseconds::zero())
        QThread::msleep(
            static_cast<unsigned long>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count())
            + 1);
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

void X11Input::click(ClickKind kind, const QPointF& at)
{
    fake(XCB_MOTION_NOTIFY, 0, at);
    const uint8_t button = kind == ClickKind::right ? rightButton : leftButton;
    const int count = kind == ClickKind::double_ ? 2 : 1;
    for (int n = 0; n < count; ++n) {
        fake(XCB_BUTTON_PRESS, button, at);
        fake(XCB_BUTTON_RELEASE, button, at);
    }
    posted();
}

void X11Input::scroll(bool up, const QPointF& at)
{
    fake(XCB_MOTION_NOTIFY, 0, at);
    const uint8_t button = up ? wheelUp : wheelDown;
    fake(XCB_BUTTON_PRESS, button, at);
    fake(XCB_BUTTON_RELEASE, button, at);
    posted();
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
    return act({}, stroke);
}

bool X11Input::type(const QString& text)
{
    if (text.isEmpty())
        return true;
    const QList<uint> codes = text.toUcs4();
    std::u32string chars;
    chars.reserve(size_t(codes.size()));
    for (const uint code : codes)
        chars.push_back(char32_t(code));
    return act(chars, std::nullopt);
}

bool X11Input::act(const std::u32string& chars, std::optional<KeyStroke> stroke)
{
    // Keys still bound from the last time are freed first, so the map read below is the user's.
    unbind();
    xcb_connection_t* c = connection_.raw();
    const xcb_query_pointer_cookie_t stateCookie = xcb_query_pointer(c, connection_.root());
    const Keymap map = Keymap::read(c);
    auto state = owned(xcb_query_pointer_reply(c, stateCookie, nullptr));
    if (map.empty() || !state || userHoldsModifiers(state->mask))
        return false;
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
        return false;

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
            return false;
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
            return false;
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

    bool anyPosted = false;
    bool complete = allTypable;
    size_t next = 0;
    while (next < wanted.size()) {
        // Gather the next run of keys, binding spare keys until they run out.
        std::vector<Tap> taps;
        QHash<quint32, xcb_keycode_t> bound;
        while (next < wanted.size()) {
            const quint32 sym = wanted[next];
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
            ++next;
        }
        if (taps.empty()) {
            // No key gives it and no key is free to bind: nothing more can be typed.
            complete = false;
            break;
        }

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
                complete = false;
                break;
            }
        }

        // Caps Lock would turn the letters typed into capitals: unlock it for the moment.
        const std::optional<xcb_keycode_t> capsKey
            = capsLocked && !stroke ? plainKey(keysym::capsLock) : std::nullopt;
        if (capsKey)
            tap(*capsKey, false, 0);
        for (const xcb_keycode_t key : modifiers)
            fake(XCB_KEY_PRESS, key);
        for (const Tap& t : taps) {
            // A stroke's modifiers already hold Shift when it asks for it.
            const bool shiftHeld = stroke && stroke->modifiers.shift;
            const bool addShift = t.shifted && !shiftHeld;
            if (addShift && !shiftKey) {
                complete = false;
                continue;
            }
            tap(t.keycode, addShift, shiftKey.value_or(0));
        }
        for (auto key = modifiers.rbegin(); key != modifiers.rend(); ++key)
            fake(XCB_KEY_RELEASE, *key);
        if (capsKey)
            tap(*capsKey, false, 0);
        roundTrip();
        anyPosted = true;

        if (!bound.isEmpty()) {
            for (auto it = bound.cbegin(); it != bound.cend(); ++it)
                bound_.insert(it.value(), it.key());
            boundPostedAt_ = std::chrono::steady_clock::now();
            // More to type with the spare keys: they are needed again now.
            if (next < wanted.size())
                unbind();
            else
                unbindTimer_->start();
        }
    }
    if (anyPosted)
        lastPosted_ = std::chrono::steady_clock::now();
    return complete;
}

} // namespace tovanel::x11
