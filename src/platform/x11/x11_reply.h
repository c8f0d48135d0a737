#pragma once

#include <xcb/xcb.h>

#include <QString>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace tovanel::x11 {

struct FreeWithFree {
    void operator()(void* p) const { std::free(p); }
};

// Every reply and error that xcb hands over is the caller's to free; owning each in one of these
// keeps every path from leaking it.
template <typename T> using Reply = std::unique_ptr<T, FreeWithFree>;

template <typename T> Reply<T> owned(T* reply)
{
    return Reply<T>(reply);
}

using Error = Reply<xcb_generic_error_t>;

// The standard X error codes this layer tells apart.
enum ErrorCode : uint8_t {
    badWindow = 3,
    badMatch = 8,
    badDrawable = 9,
    badAccess = 10,
};

// Readers of property values; each takes an owned reply that may be null (no such window) and
// answers nothing for a missing property or one of another shape.
std::optional<uint32_t> cardinal(const xcb_get_property_reply_t* reply);
std::vector<uint32_t> cardinals(const xcb_get_property_reply_t* reply);
// UTF8_STRING as UTF-8; STRING and anything else as Latin-1, which is what ICCCM's STRING is.
// An empty value gives nothing.
std::optional<QString> text(const xcb_get_property_reply_t* reply, xcb_atom_t utf8String);
// WM_CLASS: the instance name and the class name.
std::optional<std::pair<QString, QString>> windowClass(const xcb_get_property_reply_t* reply);

} // namespace tovanel::x11
