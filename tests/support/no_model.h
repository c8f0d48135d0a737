#pragma once

#include "engine/engine.h"

#include <QCoroTask>

namespace tovanel::testing {

// The engine's way to a model where none runs: every question fails at once, as with a server
// that cannot be reached, and no request leaves the test to come back after it has ended.
inline Engine::Ask noModel()
{
    return [](QString, ModelRef, Thinking, QList<ChatTurn>, double, Turn, std::optional<double>,
               CancelToken) -> QCoro::Task<Result<QString, ChatFailure>> {
        co_return ChatFailure::unreachable(QStringLiteral("no model runs here"));
    };
}

} // namespace tovanel::testing
