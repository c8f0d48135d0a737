#pragma once

#include <QString>

namespace tovanel {

// What went wrong on the way to a server, as the connection tells it. Kept as what it means and
// worded from the catalogue when shown, so that a failure kept for a while reads in the language of
// the moment, and the network library's own English never reaches the user.
enum class NetworkFault : quint8 {
    // No fault of the connection: the server answered, and its status tells the rest.
    none,
    refused,
    // The server closed the connection before answering.
    closed,
    hostNotFound,
    timedOut,
    // The secure (TLS) connection could not be made or checked.
    secure,
    proxy,
    // No network to send on.
    offline,
    redirected,
    // The connection closed before the answer was complete.
    cutShort,
    // The answer was larger than the client takes.
    tooLarge,
    // A line of a streamed answer was longer than the client takes.
    lineTooLong,
    // The answer was not JSON where JSON was asked for.
    notJson,
    // The answer was read, but it is not in the shape the request asked for.
    notInShape,
    // Any other failure of the connection.
    other,
};

// The fault's words in the interface language, for a reason after "Can't be reached: " and the
// like; empty for `none`.
QString networkFaultText(NetworkFault fault);

} // namespace tovanel
