#pragma once

#include "compute/chat_failure.h"
#include "compute/chat_turn.h"

#include <QList>

#include <optional>

namespace tovanel {

// The client's operations. Reopened by the client itself; this part is the check every request
// passes before anything else is done with it.
namespace Client {

// None when the turns may be sent; otherwise a `malformed` failure with a fixed English text.
// System turns may stand anywhere; the rest must hold a user turn and open on one.
std::optional<ChatFailure> check(const QList<ChatTurn>& turns);

} // namespace Client

} // namespace tovanel
