/*
 * Sorts the errors of Qt's network replies and sockets into the few NetworkFault kinds, and words
 * a kind for the user. The two networkFault() overloads go from a library error to a kind;
 * networkFaultText() goes from a kind to text, so a kind can be stored and worded later. Kinds
 * such as cutShort and tooLarge come from neither overload: the code that reads the answer sets
 * them itself, as network_thread.cpp does. Nothing here keeps state.
 */
#include "compute/network_fault.h"

#include "compute/reply_fault.h"
#include "text/l10n.h"

namespace tovanel {

QString networkFaultText(NetworkFault fault)
{
    // The switch has no default, so a compiler that checks enum switches can point out a kind
    // added without words.
    switch (fault) {
    case NetworkFault::none:
        return {};
    case NetworkFault::refused:
        return L10n::text(QStringLiteral("the connection was refused"));
    case NetworkFault::closed:
        return L10n::text(QStringLiteral("the server closed the connection"));
    case NetworkFault::hostNotFound:
        return L10n::text(QStringLiteral("the server's name was not found"));
    case NetworkFault::timedOut:
        return L10n::text(QStringLiteral("the connection timed out"));
    case NetworkFault::secure:
        return L10n::text(QStringLiteral("the secure connection failed"));
    case NetworkFault::proxy:
        return L10n::text(QStringLiteral("the proxy failed"));
    case NetworkFault::offline:
        return L10n::text(QStringLiteral("the network is not available"));
    case NetworkFault::redirected:
        return L10n::text(QStringLiteral("the server sent the request elsewhere"));
    case NetworkFault::cutShort:
        return L10n::text(QStringLiteral("The connection closed before the answer was complete."));
    case NetworkFault::tooLarge:
        // The size is part of the wording, so it has to be kept in step with the limit the readers
        // apply, Client::maxBodyBytes in network_thread.cpp.
        return L10n::text(QStringLiteral("the answer is larger than 64 MB"));
    case NetworkFault::lineTooLong:
        return L10n::text(QStringLiteral("a line of the answer is too long"));
    case NetworkFault::notJson:
        return L10n::text(QStringLiteral("not JSON"));
    case NetworkFault::notInShape:
        return L10n::text(QStringLiteral("not in the shape asked"));
    case NetworkFault::other:
        return L10n::text(QStringLiteral("the connection failed"));
    }
    // Reached only by a value that is none of the enumerators; it gives the same empty text as
    // none.
    return {};
}

// A result of none does not mean success. It also stands for errors that an HTTP status explains,
// such as ContentNotFoundError (203), so a caller has to look at the status as well.
NetworkFault networkFault(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
        return NetworkFault::none;
    case QNetworkReply::ConnectionRefusedError:
        return NetworkFault::refused;
    case QNetworkReply::RemoteHostClosedError:
        return NetworkFault::closed;
    case QNetworkReply::HostNotFoundError:
        return NetworkFault::hostNotFound;
    // A transfer time-out ends the reply as cancelled; a caller that cancels on purpose knows it
    // did.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return NetworkFault::timedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return NetworkFault::secure;
    // These have in common that there was no usable network to send on, so they share one kind.
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return NetworkFault::offline;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return NetworkFault::redirected;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return NetworkFault::proxy;
    // Errors not named above are sorted by number after the switch: UnknownNetworkError (99)
    // becomes other, while ContentAccessDenied (201) becomes none.
    default:
        break;
    }
    // The library numbers the connection's own errors below 100 and the HTTP layer's from 200.
    return int(error) < 200 ? NetworkFault::other : NetworkFault::none;
}

// Unlike the overload for replies, this one never gives none: a socket knows no HTTP status that
// could tell the rest, so each error has to be a fault.
NetworkFault networkFault(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return NetworkFault::refused;
    case QAbstractSocket::RemoteHostClosedError:
        return NetworkFault::closed;
    case QAbstractSocket::HostNotFoundError:
        return NetworkFault::hostNotFound;
    case QAbstractSocket::SocketTimeoutError:
        return NetworkFault::timedOut;
    // A failed handshake, an error inside the TLS library and unusable certificate or key data all
    // mean that no secure connection came about.
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return NetworkFault::secure;
    case QAbstractSocket::NetworkError:
        return NetworkFault::offline;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        return NetworkFault::proxy;
    // Takes the remaining socket errors, UnknownSocketError among them, so that a failure is still
    // reported as one.
    default:
        return NetworkFault::other;
    }
}

} // namespace tovanel
