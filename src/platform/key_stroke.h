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

// Keys that belong to the desktop rather than to a program: posted into another program they would
// end or leave the user's session, so acting never posts them, whoever asks.
enum class SessionKey {
    // An ordinary key.
    none,
    // Ctrl+Alt+BackSpace: the stop key, which also ends the X server where the keyboard says so.
    stopKey,
    // Ctrl+Alt+Delete, Ctrl+Alt+F1 to F12, and the keys that log off, power off, sleep, suspend,
    // hibernate, end the X server or switch to another virtual terminal.
    desktop,
};
SessionKey sessionKey(const KeyStroke& stroke);

// Whether a keysym itself logs off, powers off, sleeps, suspends, hibernates, ends the X server or
// switches the virtual terminal, whatever modifiers come with it.
bool isSessionKeysym(quint32 keysym);

// Whether pressing the stroke types a character into the program: a printable key without Ctrl,
// Alt or Super (Shift only picks which character), or a shortcut that pastes the clipboard
// (Ctrl+V, Ctrl+Shift+V, Shift+Insert).
bool typesText(const KeyStroke& stroke);

} // namespace tovanel
