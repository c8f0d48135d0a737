#include "compute/provider_api.h"

#include "compute/address.h"

namespace tovanel {

namespace {

// The public host of the Anthropic messages interface.
constexpr auto anthropicHost = QLatin1StringView("api.anthropic.com");

} // namespace

QString ProviderAPI::word() const
{
    return enumName(*this);
}

std::optional<ProviderAPI> ProviderAPI::fromWord(QStringView word)
{
    return enumFromName<ProviderAPI>(word);
}

ProviderAPI ProviderAPI::guess(const QString& address)
{
    const std::optional<QUrl> url = Address::url(address, openai);
    if (!url)
        return openai;
    if (url->host().toLower() == anthropicHost)
        return anthropic;
    // Gateways serve the Anthropic interface under a path of that name.
    QString path = url->path().toLower();
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path.endsWith(QLatin1StringView("anthropic")) ? anthropic : openai;
}

} // namespace tovanel
