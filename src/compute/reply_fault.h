#pragma once

#include "compute/network_fault.h"

#include <QAbstractSocket>
#include <QNetworkReply>

namespace tovanel {

// The one reading of the network library's errors: what a reply's error means for the user. The
// errors of the HTTP layer (the server answered with a status) are `none`; every error of the
// connection and the proxy is one of the faults, `other` when none fits.
NetworkFault networkFault(QNetworkReply::NetworkError error);
// The same for a socket's error: never `none`.
NetworkFault networkFault(QAbstractSocket::SocketError error);

} // namespace tovanel
