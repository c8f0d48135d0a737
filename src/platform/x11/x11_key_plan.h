#pragma once

#include "platform/key_stroke.h"
#include "platform/x11/x11_keymap.h"

#include <xcb/xcb.h>

#include <QtGlobal>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tovanel::x11 {

// One key to tap, with Shift added around it when its level needs it.
struct KeyTap {
    quint32 sym = 0;
    xcb_keycode_t keycode = 0;
    bool addShift = false;

    bool operator==(const KeyTap&) const = default;
};

// The keys of one run of typed characters or of one stroke, worked out from the keyboard map and
// the keys held, before anything is posted.
struct KeyPlan {
    // Nothing may be posted: the user holds a modifier, a key of the desktop would be reached, a
    // modifier or the key is missing, or no key gives the first character and none is free.
    bool refused = false;
    // Caps Lock, tapped before and after the characters so that letters come out as they are.
    std::optional<xcb_keycode_t> capsKey;
    // The stroke's modifiers, held as real keys around it, in the order they go down.
    std::vector<xcb_keycode_t> modifiers;
    // The Shift key added for a character on a shifted level.
    xcb_keycode_t shiftKey = 0;
    // Spare keys bound for the moment of typing: keycode and the keysym it gives.
    std::vector<std::pair<xcb_keycode_t, quint32>> bind;
    // One for each character covered (one for a stroke), in order.
    std::vector<KeyTap> taps;
    // What comes after the taps cannot be typed: a control character, or a shifted level with no
    // Shift key.
    bool broken = false;

    bool operator==(const KeyPlan&) const = default;
};

// Plans one run: at most `runLength` of the characters, or the stroke when there is one. `coreState`
// is the core modifier state (keys held, locks, the keyboard group in bits 13 and 14). Keys of the
// desktop are never planned, whoever asks: not by their name, nor a key whose map ends the server or
// switches the terminal at a level the keys held may reach.
KeyPlan planKeys(const Keymap& map, uint16_t coreState, std::u32string_view chars,
    const std::optional<KeyStroke>& stroke, size_t runLength);

// Whether the core modifier state shows Shift, Control, Alt or Super held down.
bool holdsModifiers(uint16_t coreState);

} // namespace tovanel::x11
