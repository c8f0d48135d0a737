// libFuzzer target for the rule-making answer: rules, steps, conditions and flags as the refining
// model wrote them, read and then written out again for people and for models.
#include "flags/flag_model.h"
#include "rules/sentences.h"

#include <cstddef>
#include <cstdint>

using namespace tovanel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // Flags that other behaviors publish: a read finds one of each kind by the length of its name,
    // and none at all for some, so that both paths are taken.
    const Sentences::Resolve resolve = [](const FlagRead& read) -> std::optional<FlagSpec> {
        switch (read.flag.size() % 6) {
        case 0:
            return std::nullopt;
        case 1:
            return FlagSpec { read.flag, FlagKind::yesNo };
        case 2:
            return FlagSpec { read.flag, FlagKind::number };
        case 3:
            return FlagSpec { read.flag, FlagKind::text };
        case 4:
            return FlagSpec { read.flag, FlagKind::list };
        default:
            return FlagSpec { read.flag, FlagKind::object,
                QList<FlagSpec::Detail> {
                    { QStringLiteral("w"), true }, { QStringLiteral("name"), false } } };
        }
    };
    const QString source = QStringLiteral("When a message from Anna arrives, click Reply and type \"hi\".\n"
                                          "Every 5 minutes press F5.");
    if (const auto compiled = Sentences::compile(answer, source, resolve)) {
        Sentences::shown(*compiled);
        compiled->forReading();
        for (qsizetype i = 0; i < compiled->rules.size(); ++i)
            compiled->forTimed(i);
    }
    return 0;
}
