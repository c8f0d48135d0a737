// libFuzzer target for the step, key and timer grammar: the words a model writes for what a rule
// does and how often, read and then described again.
#include "base/json.h"
#include "rules/every.h"
#include "rules/keys.h"
#include "rules/step.h"

#include <QJsonValue>

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace tovanel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    if (const auto step = Step::parse(text)) {
        step->description();
        toJson(*step);
    }
    Keys::parse(text);
    // A timer comes as any JSON value, or as a text.
    std::optional<Every> every;
    if (const Result<QJsonValue, JsonFailure> parsed = parseJsonBytes(bytes); parsed.ok())
        every = Every::parse(parsed.value());
    else
        every = Every::parse(QJsonValue(text));
    if (every) {
        if (!(every->min >= Every::shortest && every->min <= every->max && every->max <= Every::longest))
            __builtin_trap();
        every->shown();
        every->description();
    }
    return 0;
}
