// libFuzzer target for exploring's answers: the turn's answer and the side call's rewrite.
#include "exploring/explore_prompts.h"

#include <cstddef>
#include <cstdint>

using namespace tovanel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto answer = ExplorePrompts::parse(text)) {
        for (const auto* steps :
            { answer->propose ? &*answer->propose : nullptr, answer->order ? &*answer->order : nullptr }) {
            if (steps && steps->steps.isEmpty())
                __builtin_trap();
        }
    }
    ExplorePrompts::parseImprove(text);
    return 0;
}
