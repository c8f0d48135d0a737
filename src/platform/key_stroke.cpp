#include "platform/key_stroke.h"

namespace tovanel {

namespace {

// Keysym values as the X protocol defines them.
constexpr quint32 backSpace = 0xff08;
constexpr quint32 deleteKey = 0xffff;
constexpr quint32 keypadDelete = 0xff9f;
constexpr quint32 insertKey = 0xff63;
constexpr quint32 keypadInsert = 0xff9e;
constexpr quint32 f1 = 0xffbe;
constexpr quint32 f12 = 0xffc9;
constexpr quint32 terminateServer = 0xfed5;
constexpr quint32 switchVt1 = 0x1008fe01;
constexpr quint32 switchVt12 = 0x1008fe0c;
constexpr quint32 standby = 0x1008ff10;
constexpr quint32 powerDown = 0x1008ff21;
constexpr quint32 powerOff = 0x1008ff2a;
constexpr quint32 sleep = 0x1008ff2f;
constexpr quint32 logOff = 0x1008ff61;
constexpr quint32 suspend = 0x1008ffa7;
constexpr quint32 hibernate = 0x1008ffa8;
// Unicode keysyms are the code point plus this.
constexpr quint32 unicodeKeysyms = 0x01000000;

} // namespace

bool isSessionKeysym(quint32 keysym)
{
    if (keysym >= switchVt1 && keysym <= switchVt12)
        return true;
    switch (keysym) {
    case terminateServer:
    case standby:
    case powerDown:
    case powerOff:
    case sleep:
    case logOff:
    case suspend:
    case hibernate:
        return true;
    default:
        return false;
    }
}

SessionKey sessionKey(const KeyStroke& stroke)
{
    if (isSessionKeysym(stroke.keysym))
        return SessionKey::desktop;
    // Shift and Super held as well do not make these safe: a keyboard map may ignore them.
    if (!stroke.modifiers.control || !stroke.modifiers.alt)
        return SessionKey::none;
    if (stroke.keysym == backSpace)
        return SessionKey::stopKey;
    if (stroke.keysym == deleteKey || stroke.keysym == keypadDelete
        || (stroke.keysym >= f1 && stroke.keysym <= f12))
        return SessionKey::desktop;
    return SessionKey::none;
}

bool typesText(const KeyStroke& stroke)
{
    const KeyModifiers& m = stroke.modifiers;
    const quint32 sym = stroke.keysym;
    const bool letterV = sym == 'v' || sym == 'V';
    if (letterV && (m.control || m.super))
        return true;
    if ((sym == insertKey || sym == keypadInsert) && m.shift)
        return true;
    if (m.control || m.alt || m.super)
        return false;
    // Latin-1's printable characters, the space included, and every Unicode keysym.
    return (sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff)
        || (sym > unicodeKeysyms && sym <= unicodeKeysyms + 0x10ffff);
}

} // namespace tovanel
