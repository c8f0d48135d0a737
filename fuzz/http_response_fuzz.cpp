// libFuzzer target for the reading of a model server's HTTP response: whatever the bytes, the
// reader ends in a state without a crash, never hands on more body than came, and reads the same
// response whether the bytes come at once or in pieces (a server's writes reach the client cut
// anywhere). The first byte sets the size of the pieces.
#include "compute/http_wire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tovanel;

namespace {

struct Read {
    Http::ResponseReader::State state;
    Http::ResponseReader::State afterClose;
    QByteArray body;
    Http::Head head;
    bool reusable;
};

Read readIn(QByteArrayView bytes, qsizetype piece)
{
    Http::ResponseReader reader;
    Read read;
    const auto body = [&read](QByteArrayView part) {
        read.body.append(part);
        return true;
    };
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        reader.feed(bytes.sliced(at, std::min(piece, bytes.size() - at)), body);
    read.state = reader.state();
    read.head = reader.head();
    read.reusable = reader.reusable();
    read.afterClose = reader.closed();
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const qsizetype piece = 1 + data[0] % 16;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const Read whole = readIn(bytes, std::max<qsizetype>(1, bytes.size()));
    const Read pieces = readIn(bytes, piece);
    if (whole.body.size() > bytes.size())
        std::abort();
    if (whole.state != pieces.state || whole.afterClose != pieces.afterClose || whole.body != pieces.body
        || whole.reusable != pieces.reusable || whole.head.status != pieces.head.status
        || whole.head.contentType != pieces.head.contentType || whole.head.location != pieces.head.location)
        std::abort();
    return 0;
}
