#include "compute/address.h"

#include <QHostAddress>
#include <QList>
#include <QStringList>

#include <array>

namespace tovanel::Address {

namespace {

constexpr auto loopbackName = QLatin1StringView("localhost");

// Four dot-separated whole numbers from 0 to 255, empty pieces skipped; none otherwise.
std::optional<std::array<int, 4>> dottedIPv4(const QString& host)
{
    const QStringList pieces = host.split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() != 4)
        return std::nullopt;
    std::array<int, 4> numbers {};
    for (qsizetype i = 0; i < 4; ++i) {
        const QString& piece = pieces[i];
        // More than three digits cannot be 255 or less, and keeps the conversion from overflowing.
        if (piece.size() > 3)
            return std::nullopt;
        int value = 0;
        for (QChar ch : piece) {
            if (ch < u'0' || ch > u'9')
                return std::nullopt;
            value = value * 10 + (ch.unicode() - u'0');
        }
        if (value > 255)
            return std::nullopt;
        numbers[size_t(i)] = value;
    }
    return numbers;
}

// A host that, typed without a scheme, may be spoken to over plain HTTP (when it is also local).
bool isPlainHost(const QString& host)
{
    const QString h = host.toLower();
    return h == loopbackName || !h.contains(u'.') || dottedIPv4(h) || h.startsWith(u'[');
}

// Whether a host (bracketed or not) is this machine or on the local network.
bool hostIsLocal(const QString& host)
{
    const QString h = host.toLower();
    if (h == loopbackName || h == QLatin1StringView("::1") || h == QLatin1StringView("[::1]"))
        return true;

    // An IPv6 literal is judged as an address: loopback, unique local (fc00::/7) and link-local
    // (fe80::/10) only, so neither a public literal nor a name that merely starts with "fd" is
    // taken for a local one.
    QString bare = h;
    if (bare.startsWith(u'[') && bare.endsWith(u']'))
        bare = bare.mid(1, bare.size() - 2);
    if (bare.contains(u':')) {
        QHostAddress address;
        if (!address.setAddress(bare) || address.protocol() != QAbstractSocket::IPv6Protocol)
            return false;
        if (address.isLoopback())
            return true;
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        const bool uniqueLocal = (bytes[0] & 0xFE) == 0xFC;
        const bool linkLocal = bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
        return uniqueLocal || linkLocal;
    }

    if (!h.contains(u'.'))
        return true;
    if (h.endsWith(QLatin1StringView(".local")) || h.endsWith(QLatin1StringView(".lan"))
        || h.endsWith(QLatin1StringView(".home.arpa")))
        return true;
    if (const auto n = dottedIPv4(h)) {
        const auto& v = *n;
        return v[0] == 10 || v[0] == 127 || (v[0] == 169 && v[1] == 254)
            || (v[0] == 172 && v[1] >= 16 && v[1] <= 31) || (v[0] == 192 && v[1] == 168);
    }
    return false;
}

// The host part of an address typed without a scheme: its first non-empty piece between "/", up
// to the closing "]" of a bracketed address, else up to the first ":".
QString typedHost(const QString& text)
{
    const QStringList pieces = text.split(u'/', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return {};
    const QString& first = pieces.first();
    if (first.startsWith(u'[')) {
        const qsizetype close = first.indexOf(u']');
        return close < 0 ? first : first.left(close + 1);
    }
    const qsizetype colon = first.indexOf(u':');
    return colon < 0 ? first : first.left(colon);
}

std::optional<QUrl> parsed(const QString& text)
{
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1StringView("http") && scheme != QLatin1StringView("https"))
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    url.setScheme(scheme);
    return url;
}

} // namespace

std::optional<QUrl> url(const QString& address, ProviderAPI api)
{
    const QString text = address.trimmed();
    if (text.isEmpty() || text.contains(u' '))
        return std::nullopt;

    std::optional<QUrl> result;
    if (text.contains(QLatin1StringView("://"))) {
        result = parsed(text);
    } else {
        const QString host = typedHost(text);
        const bool plain = isPlainHost(host) && hostIsLocal(host);
        result = parsed((plain ? QStringLiteral("http://") : QStringLiteral("https://")) + text);
        // What looked like the host may not be the host the URL names ("name:secret@public.host"):
        // plain HTTP only when the named host is local as well.
        if (plain && result && !hostIsLocal(result->host()))
            result = parsed(QStringLiteral("https://") + text);
    }
    if (!result)
        return std::nullopt;

    QString path = result->path();
    if (path.isEmpty() || path == QLatin1StringView("/"))
        path = api == ProviderAPI::openai ? QStringLiteral("/v1") : QStringLiteral("/");
    if (!path.endsWith(u'/'))
        path += u'/';
    result->setPath(path);
    if (!result->isValid())
        return std::nullopt;
    return result;
}

bool isLocal(const QUrl& url)
{
    const QString host = url.host();
    if (host.isEmpty())
        return false;
    return hostIsLocal(host);
}

} // namespace tovanel::Address
