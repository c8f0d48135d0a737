// libFuzzer target for the readers of what model servers send back: server-sent events cut at
// arbitrary places, whole bodies, error bodies and thinking tags. Nothing may crash, hang or read
// out of bounds, whatever the bytes.
#include "compute/answer_reader.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

using namespace tovanel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte chooses the interface and how the body is cut into pieces.
    const ProviderAPI api = (data[0] & 1) ? ProviderAPI::anthropic : ProviderAPI::openai;
    const qsizetype step = qsizetype(data[0] >> 1) + 1;
    const QByteArrayView body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    Client::StreamReader reader(api);
    for (qsizetype at = 0; at < body.size(); at += step) {
        if (!reader.feed(body.sliced(at, std::min(step, body.size() - at))))
            break;
    }
    const auto streamed = reader.result();
    if (streamed.ok())
        Client::stripThinking(streamed.value());

    Client::whole(body, api);
    Client::errorMessage(body);
    Client::stripThinking(QString::fromUtf8(body));
    return 0;
}
