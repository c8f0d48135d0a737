#include "platform/x11/x11_key_plan.h"

#include <algorithm>
#include <initializer_list>

namespace tovanel::x11 {

bool holdsModifiers(uint16_t coreState)
{
    return (coreState & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4)) != 0;
}

KeyPlan planKeys(const Keymap& map, uint16_t coreState, std::u32string_view chars,
    const std::optional<KeyStroke>& stroke, size_t runLength)
{
    KeyPlan plan;
    plan.refused = true;
    if (map.empty() || holdsModifiers(coreState))
        return plan;
    // Keys of the desktop are never posted, whoever asks: a rule stored by hand reaches this too.
    if (stroke && sessionKey(*stroke) != SessionKey::none)
        return plan;
    chars = chars.substr(0, std::min(chars.size(), runLength));
    // The core state carries the keyboard group in bits 13 and 14.
    const int group = (coreState >> 13) & 3;
    const bool capsLocked = (coreState & XCB_MOD_MASK_LOCK) != 0;

    auto plainKey = [&map](quint32 sym) -> std::optional<xcb_keycode_t> {
        const std::optional<KeyPlace> place = map.find(sym, 0);
        if (!place || place->shifted)
            return std::nullopt;
        return place->keycode;
    };
    const std::optional<xcb_keycode_t> shiftKey
        = plainKey(keysym::shiftL) ? plainKey(keysym::shiftL) : plainKey(keysym::shiftR);

    if (stroke) {
        auto add = [&](bool wanted, std::initializer_list<quint32> syms) {
            if (!wanted)
                return true;
            for (const quint32 sym : syms) {
                if (const std::optional<xcb_keycode_t> key = plainKey(sym)) {
                    plan.modifiers.push_back(*key);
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
            return plan;
    }

    // Nor is a key whose map ends the server or switches the terminal at a level the keys held
    // may reach: the user's keyboard map decides what a key does, not its name. Shift reaches the
    // first two levels of a group; with Control, Alt or Super held, a key's type may pick any
    // level, and so may a group beyond the second.
    const bool anyLevel = group >= 2
        || (stroke && (stroke->modifiers.control || stroke->modifiers.alt || stroke->modifiers.super));
    std::vector<xcb_keycode_t> pressed = plan.modifiers;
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
            return plan;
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

    // A stroke's modifiers already hold Shift when it asks for it.
    const bool shiftHeld = stroke && stroke->modifiers.shift;
    for (const quint32 sym : wanted) {
        KeyTap tap { sym, 0, false };
        const std::optional<KeyPlace> place = group < 2 ? map.find(sym, group) : std::nullopt;
        if (place && (!place->shifted || shiftKey || stroke)) {
            tap.keycode = place->keycode;
            tap.addShift = place->shifted && !shiftHeld;
        } else if (const auto bound = std::find_if(plan.bind.begin(), plan.bind.end(),
                       [sym](const auto& one) { return one.second == sym; });
                   bound != plan.bind.end()) {
            tap.keycode = bound->first;
        } else if (plan.bind.size() < spare.size()) {
            tap.keycode = spare[plan.bind.size()];
            plan.bind.emplace_back(tap.keycode, sym);
        } else {
            break;
        }
        // A stroke on a shifted level with no Shift key to add: nothing from here on.
        if (tap.addShift && !shiftKey) {
            plan.broken = true;
            break;
        }
        plan.taps.push_back(tap);
    }
    // No key gives the first and no key is free to bind: nothing can be typed.
    if (plan.taps.empty())
        return plan;
    plan.refused = false;
    plan.shiftKey = shiftKey.value_or(0);
    plan.broken = plan.broken || (!allTypable && plan.taps.size() == wanted.size());
    if (capsLocked && !stroke)
        plan.capsKey = plainKey(keysym::capsLock);
    return plan;
}

} // namespace tovanel::x11
