#pragma once

#include "platform/raw_input.h"

#include <xcb/xcb.h>

#include <QtGlobal>

#include <optional>
#include <vector>

namespace tovanel::x11 {

// Keysyms this layer uses by name.
namespace keysym {
constexpr quint32 backSpace = 0xff08;
constexpr quint32 tab = 0xff09;
constexpr quint32 returnKey = 0xff0d;
constexpr quint32 shiftL = 0xffe1;
constexpr quint32 shiftR = 0xffe2;
constexpr quint32 controlL = 0xffe3;
constexpr quint32 controlR = 0xffe4;
constexpr quint32 capsLock = 0xffe5;
constexpr quint32 metaL = 0xffe7;
constexpr quint32 metaR = 0xffe8;
constexpr quint32 altL = 0xffe9;
constexpr quint32 altR = 0xffea;
constexpr quint32 superL = 0xffeb;
constexpr quint32 superR = 0xffec;
} // namespace keysym

// Where a keysym sits on the keyboard: its key and whether Shift picks it.
struct KeyPlace {
    xcb_keycode_t keycode = 0;
    bool shifted = false;
};

// The server's core keyboard map as read at one moment.
class Keymap {
public:
    // Reads the map; an empty one when it cannot be read.
    static Keymap read(xcb_connection_t* c);
    // A map as the server would give it: `perKeycode` keysyms for each keycode from `min` on.
    static Keymap make(xcb_keycode_t min, int perKeycode, std::vector<quint32> syms);

    bool empty() const { return syms_.empty(); }
    int perKeycode() const { return perKeycode_; }
    xcb_keycode_t minKeycode() const { return min_; }

    // The key that gives the keysym in the group given (0 or 1: the first two of the core map's
    // groups) unshifted, else shifted; nothing when no key does.
    std::optional<KeyPlace> find(quint32 sym, int group) const;
    // The keycodes with no keysym at all, free to be bound for a moment.
    std::vector<xcb_keycode_t> spare() const;
    // The keysyms of one keycode, as many as perKeycode().
    std::vector<quint32> symsOf(xcb_keycode_t keycode) const;
    // Whether the keycode binds a key of the desktop (ending the server, switching the terminal,
    // powering off ...): at its first two levels in the first two groups, or at any level.
    bool endsSession(xcb_keycode_t keycode, bool anyLevel) const;
    // The keys of the modifiers and of BackSpace, from every level of every key.
    KeyRoles roles() const;

    bool operator==(const Keymap&) const = default;

private:
    xcb_keycode_t min_ = 0;
    int perKeycode_ = 0;
    std::vector<quint32> syms_;
};

// The keysym that types a character (a Unicode code point), and the other keysym a keyboard may
// carry for it; nothing for a control character that no key types.
struct CharKeysym {
    quint32 sym = 0;
    std::optional<quint32> alternative;
};
std::optional<CharKeysym> keysymForChar(char32_t ch);

} // namespace tovanel::x11
