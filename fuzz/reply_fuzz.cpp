// libFuzzer target for the cleaning of a model's translation of the user's reply: the answer is
// the model's, the input the user's own text. The first zero byte parts the two.
#include "translation/reply.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tovanel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = bytes.indexOf('\0');
    const QString answer = QString::fromUtf8(cut < 0 ? bytes : bytes.first(cut));
    const QString input = cut < 0 ? QString() : QString::fromUtf8(bytes.sliced(cut + 1));
    const QString cleaned = Replies::clean(answer, input);
    // What a one-line input gets back goes on one line; nothing is ever added.
    if (!input.contains(u'\n') && (cleaned.contains(u'\n') || cleaned.contains(u'\r')))
        std::abort();
    if (cleaned.size() > answer.size())
        std::abort();
    return 0;
}
