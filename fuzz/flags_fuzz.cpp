// libFuzzer target for flag answers: a look answer with its list and flags, a flags-only answer,
// each flag's value understood by its kind, and what a person types as an "as if" value.
#include "flags/flag_prompts.h"
#include "flags/flag_value.h"

#include <QCborValue>

#include <cstddef>
#include <cstdint>

using namespace tovanel;

namespace {

QList<FlagSpec> specs()
{
    return {
        { QStringLiteral("open"), FlagKind::yesNo },
        { QStringLiteral("unread count"), FlagKind::number },
        { QStringLiteral("title"), FlagKind::text },
        { QStringLiteral("names"), FlagKind::list },
        { QStringLiteral("size"), FlagKind::object,
            QList<FlagSpec::Detail> { { QStringLiteral("w"), true }, { QStringLiteral("label"), false } } },
        { QStringLiteral("shape"), FlagKind::object },
    };
}

void use(const QMap<QString, FlagValue>& values)
{
    for (const FlagValue& value : values) {
        value.text();
        value.json();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QList<FlagSpec> flags = specs();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto answer = FlagPrompts::answer(text, QStringLiteral("messages"))) {
        for (const QJsonValue& item : answer->items)
            FlagPrompts::jsonText(item);
        use(FlagPrompts::values(answer->flags, flags));
    }
    use(FlagPrompts::values(FlagPrompts::flagsAnswer(text), flags));
    for (const FlagSpec& spec : flags) {
        if (const auto typed = FlagValue::typed(text, spec)) {
            typed->text();
            typed->json();
        }
    }
    return 0;
}
