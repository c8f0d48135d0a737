#pragma once

#include "compute/provider_api.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace tovanel {

// How a typed server address becomes the server's base URL, and whether a server is this machine
// or on the local network.
namespace Address {

// The base URL, whose path always ends in "/", or none when the address cannot be read. An
// address typed without a scheme is spoken to over plain HTTP only when its host is a plain host
// of this machine or the local network, so a key never leaves for a public server in clear text
// unless the user typed "http://".
std::optional<QUrl> url(const QString& address, ProviderAPI api);

// Whether the URL's server is this machine or on the local network: such servers are reached
// without the system's proxies and share the local concurrency limit.
bool isLocal(const QUrl& url);

} // namespace Address

} // namespace tovanel
