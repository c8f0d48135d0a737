/*
 * Turns away a conversation without a user turn, or one whose first turn, system turns aside, is
 * the model's.
 */
#include "compute/client_check.h"

namespace tovanel::Client {

std::optional<ChatFailure> check(const QList<ChatTurn>& turns)
{
    QList<ChatTurn::Role> conversation;
    for (const ChatTurn& turn : turns) {
        if (turn.role != ChatTurn::Role::system)
            conversation.append(turn.role);
    }
    // An empty list, or system turns alone, fails here, so first() below has an element.
    if (!conversation.contains(ChatTurn::Role(ChatTurn::Role::user)))
        return ChatFailure::malformed(QStringLiteral("No user turn"));
    if (conversation.first() == ChatTurn::Role::assistant)
        return ChatFailure::malformed(QStringLiteral("The conversation opens on the model's turn"));
    return std::nullopt;
}

} // namespace tovanel::Client
