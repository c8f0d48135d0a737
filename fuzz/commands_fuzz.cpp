// libFuzzer target for the command answer: the steps a model gave for what the user told Tovanel
// to do now. A command kept always has between one and the most steps a rule may take, and its
// timer stays within the bounds every timer keeps; a refusal always says why.
#include "acting/commands.h"
#include "rules/rule.h"

#include <cstddef>
#include <cstdint>

using namespace tovanel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::variant<Commands::Parsed, CompileFailure> read = Commands::parse(answer);
    if (const auto* parsed = std::get_if<Commands::Parsed>(&read)) {
        if (parsed->steps.isEmpty() || parsed->steps.size() > Rule::mostSteps)
            __builtin_trap();
        if (parsed->every
            && !(parsed->every->min >= Every::shortest && parsed->every->min <= parsed->every->max
                && parsed->every->max <= Every::longest))
            __builtin_trap();
        parsed->targets();
        for (const Step& step : parsed->steps)
            step.description();
    } else if (std::get<CompileFailure>(read).why.english.isEmpty()) {
        __builtin_trap();
    }
    return 0;
}
