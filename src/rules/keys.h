#pragma once

#include "platform/key_stroke.h"
#include "text/said.h"

#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace tovanel {

// Key names as models write them ("cmd+shift+t", "Return", "F5") read into the key to press.
namespace Keys {

// The keysyms this grammar can name besides the Latin-1 characters, whose keysyms are their own
// code points. Values as the X protocol defines them.
namespace Keysym {
inline constexpr quint32 backSpace = 0xff08;
inline constexpr quint32 tab = 0xff09;
inline constexpr quint32 returnKey = 0xff0d;
inline constexpr quint32 escape = 0xff1b;
inline constexpr quint32 home = 0xff50;
inline constexpr quint32 left = 0xff51;
inline constexpr quint32 up = 0xff52;
inline constexpr quint32 right = 0xff53;
inline constexpr quint32 down = 0xff54;
inline constexpr quint32 pageUp = 0xff55;
inline constexpr quint32 pageDown = 0xff56;
inline constexpr quint32 end = 0xff57;
inline constexpr quint32 f1 = 0xffbe; // F2 to F12 follow one by one.
inline constexpr quint32 deleteKey = 0xffff;
inline constexpr quint32 space = 0x20;
inline constexpr quint32 plus = 0x2b;
} // namespace Keysym

// "+"-separated modifier words ending in one key name, case aside; none when any piece is not a
// known word or the last is no key name. The text "+" alone is the plus key. The key is a keysym
// (the symbol, not a keycode: the input layer finds the keycode and level in the map in use).
// Keys that belong to the desktop (`session`) are named but never read: none for them too.
std::optional<KeyStroke> parse(QStringView text);

// Whether the text names a key that belongs to the desktop rather than to a program: the stop key,
// Ctrl+Alt+Delete, Ctrl+Alt+F1 to F12, or a key that logs off, powers off, sleeps, suspends,
// hibernates, ends the X server or switches the virtual terminal.
SessionKey session(QStringView text);

// Why a key text is not used, naming the key as written, when it names a key of the desktop; none
// for any other text.
std::optional<Said> notUsed(QStringView text);

} // namespace Keys

} // namespace tovanel
