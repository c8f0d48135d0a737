#pragma once

#include "acting/commands.h"
#include "base/cancel.h"
#include "base/result.h"
#include "compute/chat_failure.h"
#include "compute/chat_turn.h"
#include "compute/provider.h"
#include "compute/thinking.h"
#include "compute/turn_queue.h"
#include "text/said.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace tovanel {

class AppModel;
class Clock;
class Engine;
class Records;
struct Behavior;

// What an exploration uses of the program around it. The application controller gives the real
// one; tests give one with a scripted model and a fake acting path. Main thread only; it outlives
// every task of the exploration that holds it.
class ExploreHost {
public:
    virtual ~ExploreHost() = default;

    virtual AppModel& model() = 0;
    virtual Engine& engine() = 0;
    virtual Records& records() = 0;
    virtual Clock& clock() = 0;

    // Asks a model, as Compute::ask does; the returned task must not need the host while it runs.
    virtual QCoro::Task<Result<QString, ChatFailure>> ask(QString asker, ModelRef ref, Thinking thinking,
        QList<ChatTurn> turns, double timeoutSeconds, Turn turn, std::optional<double> temperature,
        CancelToken cancel)
        = 0;
    // The number of the next request a person waits for.
    virtual qint64 nextSequence() = 0;

    // Whether this session lets Tovanel act in other programs' windows.
    virtual bool mayAct() const = 0;
    // Tells the user why acting is not allowed and how to allow it.
    virtual void askForAccessibility() = 0;
    // Hands parsed steps to the acting layer for one run in the behavior's area; `finish` gets
    // exactly one outcome, on the main thread, perhaps before this returns.
    virtual void runExploring(
        const Commands::Parsed& command, const Behavior& behavior, std::function<void(const Said&)> finish)
        = 0;
    // Stores new instructions of a behavior, with everything that follows a change of them.
    virtual void saveInstructions(const QUuid& behavior, const QString& text) = 0;
};

} // namespace tovanel
