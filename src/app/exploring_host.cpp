/*
 * Passes what the exploration asks for on to the application controller, which is held by
 * reference and must outlive this object. The controller may have no Compute; the clock, the
 * sequence numbers and the model questions each have an answer for that case too, so callers need
 * not check for it.
 */
#include "app/exploring_host.h"

#include "app/app_controller.h"
#include "base/clock.h"
#include "compute/compute.h"
#include "exploring/records.h"
#include "text/l10n.h"

namespace tovanel {

namespace {

// A coroutine, so that the refusal comes as the same kind of task as a real answer: the caller
// awaits it and gets a failure.
QCoro::Task<Result<QString, ChatFailure>> noModelAccess()
{
    co_return ChatFailure::malformed(L10n::text(QStringLiteral("Models cannot be asked in this run.")));
}

} // namespace

ExploringHost::ExploringHost(AppController& controller)
    : controller_(controller)
{
}

AppModel& ExploringHost::model()
{
    return controller_.model();
}

Engine& ExploringHost::engine()
{
    return controller_.engine();
}

Records& ExploringHost::records()
{
    return controller_.records();
}

Clock& ExploringHost::clock()
{
    return controller_.compute() ? controller_.compute()->clock() : Clock::system();
}

QCoro::Task<Result<QString, ChatFailure>> ExploringHost::ask(QString asker, ModelRef ref, Thinking thinking,
    QList<ChatTurn> turns, double timeoutSeconds, Turn turn, std::optional<double> temperature,
    CancelToken cancel)
{
    Compute* compute = controller_.compute();
    if (!compute)
        return noModelAccess();
    return compute->ask(std::move(asker), std::move(ref), thinking, std::move(turns), timeoutSeconds,
        std::move(turn), temperature, std::move(cancel));
}

qint64 ExploringHost::nextSequence()
{
    // Without a Compute the numbers come from this object's own counter: 1, 2, 3 and so on.
    return controller_.compute() ? controller_.compute()->nextSequence() : ++sequence_;
}

// Exploring may act exactly where the controller's acting may.
bool ExploringHost::mayAct() const
{
    return !controller_.actingWithheld().has_value();
}

void ExploringHost::askForAccessibility()
{
    controller_.askForAccessibility();
}

void ExploringHost::runExploring(
    const Commands::Parsed& command, const Behavior& behavior, std::function<void(const Said&)> finish)
{
    controller_.runExploring(command, behavior, std::move(finish));
}

void ExploringHost::saveInstructions(const QUuid& behavior, const QString& text)
{
    controller_.saveInstructions(behavior, text);
}

} // namespace tovanel
