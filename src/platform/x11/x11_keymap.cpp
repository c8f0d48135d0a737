#include "platform/x11/x11_keymap.h"

#include "platform/key_stroke.h"
#include "platform/x11/x11_reply.h"

#include <algorithm>

namespace tovanel::x11 {

namespace {

// Unicode keysyms are the code point plus this; every toolkit in use knows them.
constexpr quint32 unicodeKeysyms = 0x01000000;

} // namespace

Keymap Keymap::read(xcb_connection_t* c)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_keycode_t min = setup->min_keycode;
    const int count = int(setup->max_keycode) - int(min) + 1;
    auto reply
        = owned(xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, min, uint8_t(count)), nullptr));
    Keymap map;
    if (!reply || reply->keysyms_per_keycode == 0)
        return map;
    map.min_ = min;
    map.perKeycode_ = reply->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    map.syms_.assign(syms, syms + length);
    return map;
}

Keymap Keymap::make(xcb_keycode_t min, int perKeycode, std::vector<quint32> syms)
{
    Keymap map;
    if (perKeycode <= 0)
        return map;
    map.min_ = min;
    map.perKeycode_ = perKeycode;
    map.syms_ = std::move(syms);
    return map;
}

std::optional<KeyPlace> Keymap::find(quint32 sym, int group) const
{
    if (perKeycode_ == 0 || sym == 0)
        return std::nullopt;
    // Core map columns: group 1 levels 1 and 2, then group 2 levels 1 and 2.
    const int first = group == 1 ? 2 : 0;
    const size_t keys = syms_.size() / size_t(perKeycode_);
    for (const bool shifted : { false, true }) {
        const int column = first + (shifted ? 1 : 0);
        if (column >= perKeycode_)
            continue;
        for (size_t key = 0; key < keys; ++key) {
            if (syms_[key * size_t(perKeycode_) + size_t(column)] != sym)
                continue;
            return KeyPlace { xcb_keycode_t(size_t(min_) + key), shifted };
        }
    }
    return std::nullopt;
}

std::vector<xcb_keycode_t> Keymap::spare() const
{
    std::vector<xcb_keycode_t> free;
    if (perKeycode_ == 0)
        return free;
    const size_t keys = syms_.size() / size_t(perKeycode_);
    for (size_t key = 0; key < keys; ++key) {
        bool empty = true;
        for (int column = 0; column < perKeycode_ && empty; ++column)
            empty = syms_[key * size_t(perKeycode_) + size_t(column)] == 0;
        // Keycode 8 is where many maps park nothing on purpose, yet some servers treat it oddly.
        if (empty && size_t(min_) + key > 8)
            free.push_back(xcb_keycode_t(size_t(min_) + key));
    }
    return free;
}

std::vector<quint32> Keymap::symsOf(xcb_keycode_t keycode) const
{
    if (perKeycode_ == 0 || keycode < min_)
        return {};
    const size_t start = size_t(keycode - min_) * size_t(perKeycode_);
    if (start + size_t(perKeycode_) > syms_.size())
        return {};
    return std::vector<quint32>(
        syms_.begin() + qsizetype(start), syms_.begin() + qsizetype(start + size_t(perKeycode_)));
}

bool Keymap::endsSession(xcb_keycode_t keycode, bool anyLevel) const
{
    const std::vector<quint32> syms = symsOf(keycode);
    // Core map columns: group 1 levels 1 and 2, group 2 levels 1 and 2, then the further levels.
    const size_t reached = anyLevel ? syms.size() : std::min<size_t>(syms.size(), 4);
    for (size_t column = 0; column < reached; ++column) {
        if (isSessionKeysym(syms[column]))
            return true;
    }
    return false;
}

KeyRoles Keymap::roles() const
{
    KeyRoles roles;
    if (perKeycode_ == 0)
        return roles;
    const size_t keys = syms_.size() / size_t(perKeycode_);
    for (size_t key = 0; key < keys; ++key) {
        const auto code = quint8(size_t(min_) + key);
        // The first level decides what a key is; a modifier's shifted level is the same modifier.
        switch (syms_[key * size_t(perKeycode_)]) {
        case keysym::controlL:
        case keysym::controlR:
            roles.control.insert(code);
            break;
        case keysym::altL:
        case keysym::altR:
        case keysym::metaL:
        case keysym::metaR:
            roles.alt.insert(code);
            break;
        case keysym::shiftL:
        case keysym::shiftR:
            roles.shift.insert(code);
            break;
        case keysym::superL:
        case keysym::superR:
            roles.super.insert(code);
            break;
        case keysym::backSpace:
            roles.backSpace.insert(code);
            break;
        default:
            break;
        }
    }
    return roles;
}

std::optional<CharKeysym> keysymForChar(char32_t ch)
{
    if (ch == U'\n' || ch == U'\r')
        return CharKeysym { keysym::returnKey, std::nullopt };
    if (ch == U'\t')
        return CharKeysym { keysym::tab, std::nullopt };
    if (ch < 0x20 || (ch >= 0x7f && ch < 0xa0) || ch > 0x10ffff)
        return std::nullopt;
    // Latin-1 keysyms are their code points; a keyboard may also carry the Unicode keysym.
    if (ch < 0x100)
        return CharKeysym { quint32(ch), unicodeKeysyms + quint32(ch) };
    return CharKeysym { unicodeKeysyms + quint32(ch), std::nullopt };
}

} // namespace tovanel::x11
