// libFuzzer target for the training conversation's answer, and for the test of whether its question
// repeats one asked before: the input is read as the answer, then its question and reply are
// compared with each other and with the whole text as earlier questions.
#include "training/conversation_answer.h"

#include <cstddef>
#include <cstdint>

using namespace tovanel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    ConversationAnswer::object(text);
    const std::optional<ConversationAnswer> answer = ConversationAnswer::parse(text);
    if (answer) {
        if (answer->instructions && answer->instructions->trimmed().isEmpty())
            __builtin_trap();
        const double overlap = Repeats::overlap(answer->question, answer->reply);
        if (!(overlap >= 0 && overlap <= 1))
            __builtin_trap();
        Repeats::isRepeat(answer->question, { answer->reply, text }, 0.7);
    } else {
        Repeats::isRepeat(text, { text.left(text.size() / 2) }, 0.7);
    }
    return 0;
}
