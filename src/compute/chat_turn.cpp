/*
 * Converts a role to its word and back, both through the shared enum helpers.
 */
#include "compute/chat_turn.h"

namespace tovanel {

QString ChatTurn::Role::word() const
{
    return enumName(*this);
}

std::optional<ChatTurn::Role> ChatTurn::Role::fromWord(QStringView word)
{
    return enumFromName<ChatTurn::Role>(word);
}

} // namespace tovanel
