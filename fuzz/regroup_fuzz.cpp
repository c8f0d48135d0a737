// libFuzzer target for the re-sorting answer: numbered lines and their new groups.
#include "translation/regroup.h"

#include <cstddef>
#include <cstdint>

using namespace tovanel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte is how many lines were listed, so that numbers fall inside and outside.
    const int count = data[0];
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (const auto parsed = parseRegroup(answer, count)) {
        for (auto it = parsed->cbegin(); it != parsed->cend(); ++it) {
            if (it.key() < 0 || it.key() >= count)
                __builtin_trap();
        }
    }
    return 0;
}
