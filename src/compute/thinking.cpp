#include "compute/thinking.h"

#include "text/l10n.h"

namespace tovanel {

QString Thinking::word() const
{
    return enumName(*this);
}

std::optional<Thinking> Thinking::fromWord(QStringView word)
{
    return enumFromName<Thinking>(word);
}

QString Thinking::title() const
{
    switch (case_) {
    case none:
        return L10n::text(QStringLiteral("None"));
    case low:
        return L10n::text(QStringLiteral("Low"));
    case medium:
        return L10n::text(QStringLiteral("Medium"));
    case high:
        return L10n::text(QStringLiteral("High"));
    case max:
        return L10n::text(QStringLiteral("Max"));
    case off:
        return L10n::text(QStringLiteral("Off"));
    case on:
        return L10n::text(QStringLiteral("On"));
    }
    return {};
}

QList<Thinking> Thinking::offered(ProviderAPI api, bool onOff)
{
    if (onOff)
        return { off, on };
    if (api == ProviderAPI::anthropic)
        return { low, medium, high, max };
    return { none, low, medium, high };
}

Thinking Thinking::fitted(const QList<Thinking>& offered) const
{
    if (offered.contains(*this))
        return *this;
    if (offered == QList<Thinking> { off, on })
        return case_ == none ? Thinking(off) : Thinking(on);
    switch (case_) {
    case none:
    case off:
        return offered.isEmpty() ? Thinking(low) : offered.first();
    case max:
    case on:
        return offered.isEmpty() ? Thinking(high) : offered.last();
    case low:
    case medium:
    case high:
        if (offered.contains(Thinking(high)))
            return high;
        return offered.isEmpty() ? Thinking(none) : offered.first();
    }
    return *this;
}

double Thinking::refiningSeconds() const
{
    switch (case_) {
    case none:
    case low:
    case off:
        return 120;
    case medium:
        return 180;
    case high:
    case on:
        return 300;
    case max:
        return 600;
    }
    return 120;
}

double Thinking::conversationSeconds() const
{
    switch (case_) {
    case none:
    case off:
        return 120;
    case low:
        return 240;
    case medium:
        return 480;
    case high:
    case on:
        return 960;
    case max:
        return 1920;
    }
    return 120;
}

} // namespace tovanel
