// libFuzzer target for the readers of X window properties: titles, classes and the 32-bit values
// (process ids, states, types, frame extents) that any program on the display may set to anything.
// The input makes one property reply as the server would send it: a type, a format and the value.
#include "platform/x11/x11_reply.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace tovanel::x11;

namespace {

constexpr xcb_atom_t utf8String = 300;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static constexpr uint8_t formats[] = { 0, 8, 16, 32 };
    static constexpr xcb_atom_t types[] = { XCB_ATOM_NONE, XCB_ATOM_STRING, utf8String, XCB_ATOM_CARDINAL };
    const uint8_t format = formats[data[0] & 3];
    const xcb_atom_t type = types[(data[0] >> 2) & 3];
    const size_t bytes = size - 2;
    // The server counts the value in units of the format and always sends whole units.
    const size_t unit = format == 0 ? 1 : format / 8;
    const size_t units = bytes / unit;
    std::vector<uint8_t> reply(sizeof(xcb_get_property_reply_t) + units * unit);
    auto* header = reinterpret_cast<xcb_get_property_reply_t*>(reply.data());
    header->response_type = 1;
    header->format = format;
    header->type = type;
    header->value_len = format == 0 ? 0 : uint32_t(units);
    header->length = uint32_t((units * unit + 3) / 4);
    std::memcpy(reply.data() + sizeof(xcb_get_property_reply_t), data + 2, units * unit);

    cardinal(header);
    const std::vector<uint32_t> values = cardinals(header);
    if (values.size() == 4) {
        // As the covering test reads _NET_FRAME_EXTENTS.
        volatile double grown = double(values[0]) + double(values[1]) + double(values[2]) + double(values[3]);
        (void)grown;
    }
    text(header, utf8String);
    windowClass(header);
    return 0;
}
