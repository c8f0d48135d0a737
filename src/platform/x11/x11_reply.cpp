/*
 * Turns raw property replies into plain values. Each reader first passes its reply through one
 * shared check of presence, format and length, and only then touches the bytes. Results are
 * copies, so they outlive the reply, which stays the caller's to free.
 */
#include "platform/x11/x11_reply.h"

#include <cstring>

namespace tovanel::x11 {

namespace {

// The null test must come first, as the others read through the pointer. A matching format makes
// the readers' casts valid, and a positive length means at least one whole item.
bool holdsValue(const xcb_get_property_reply_t* reply, uint8_t format)
{
    return reply != nullptr && reply->type != XCB_ATOM_NONE && reply->format == format
        && xcb_get_property_value_length(reply) > 0;
}

} // namespace

std::optional<uint32_t> cardinal(const xcb_get_property_reply_t* reply)
{
    if (!holdsValue(reply, 32))
        return std::nullopt;
    uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply), sizeof value);
    return value;
}

std::vector<uint32_t> cardinals(const xcb_get_property_reply_t* reply)
{
    if (!holdsValue(reply, 32))
        return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    // The length is in bytes, so 12 bytes make 3 values.
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply) / 4);
}

std::optional<QString> text(const xcb_get_property_reply_t* reply, xcb_atom_t utf8String)
{
    // An empty value counts as none, and so does one of another type than was asked for, which
    // the server answers with no bytes.
    if (!holdsValue(reply, 8))
        return std::nullopt;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply));
    int length = xcb_get_property_value_length(reply);
    // Some programs count a closing NUL into the value.
    while (length > 0 && bytes[length - 1] == '\0')
        --length;
    if (reply->type == utf8String)
        return QString::fromUtf8(bytes, length);
    return QString::fromLatin1(bytes, length);
}

std::optional<std::pair<QString, QString>> windowClass(const xcb_get_property_reply_t* reply)
{
    if (!holdsValue(reply, 8))
        return std::nullopt;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply));
    const int length = xcb_get_property_value_length(reply);
    const char* end = bytes + length;
    // The search is bounded by the length, since a value need not contain a NUL. For the 8 bytes
    // "ab\0Cde\0" plus one more NUL, firstEnd is at 2, second at 3, secondEnd at 6, and
    // secondLength is 3.
    const char* firstEnd = static_cast<const char*>(std::memchr(bytes, '\0', size_t(length)));
    if (firstEnd == nullptr)
        return std::pair { QString::fromLatin1(bytes, length), QString() };
    const char* second = firstEnd + 1;
    // When the first NUL is the last byte, second equals end: nothing is searched and the class
    // name is empty.
    const char* secondEnd
        = second < end ? static_cast<const char*>(std::memchr(second, '\0', size_t(end - second))) : nullptr;
    const int secondLength = second >= end ? 0 : int((secondEnd != nullptr ? secondEnd : end) - second);
    return std::pair { QString::fromLatin1(bytes, int(firstEnd - bytes)),
        QString::fromLatin1(second, secondLength) };
}

} // namespace tovanel::x11
