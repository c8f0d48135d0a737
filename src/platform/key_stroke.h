#pragma once

#include <QtGlobal>

namespace tovanel {

// The modifier keys of a key press. Linux names: `alt` is the key a Mac calls Option, `super` the
// one it calls Command.
struct KeyModifiers {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool super = false;

    bool operator==(const KeyModifiers&) const = default;
};

// One key with the modifiers held around it. The key is an X keysym (XK_t, XK_Return, XK_F5 ...),
// which names what the key means rather than where it sits, so the same stroke works on every
// keyboard layout.
struct KeyStroke {
    quint32 keysym = 0;
    KeyModifiers modifiers;

    bool operator==(const KeyStroke&) const = default;
};

} // namespace tovanel
