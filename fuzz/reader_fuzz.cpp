// libFuzzer target for the reading answer: the messages a model read off a snapshot and the flag
// values beside them. Whatever the model wrote, reading it may refuse but never crash or hang.
#include "translation/reader.h"

#include <cstddef>
#include <cstdint>

using namespace tovanel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    Reader::parseWithFlags(answer);
    return 0;
}
