#include "app/app_controller.h"

#include "base/detached.h"
#include "compute/compute.h"
#include "model/app_model.h"
#include "translation/regroup.h"

#include <QPointer>

namespace tovanel {

namespace {

// Kept nowhere and cancelled by nothing: several re-sorts of one behavior may run at once, each
// applying its own answer when it comes. Parameters, not captures, so they live as long as the
// coroutine; the model and the facade are held weakly, since the program may end meanwhile.
Detached askToRegroup(QPointer<AppModel> model, QPointer<Compute> compute, RegroupRequest request)
{
    // A person waits for this: it goes before every behavior's request.
    const qint64 number = compute->nextSequence();
    const Result<QString, ChatFailure> answer = co_await compute->ask(request.asker, request.ref,
        request.thinking, request.turns, request.timeoutSeconds, Turn::user(number), 0.2);
    // A failed re-sort is not worth a word: the record simply stays as it was sorted.
    if (!answer || !model)
        co_return;
    Regroup::answered(*model, request, answer.value());
}

} // namespace

void AppController::regroup(const QUuid& behavior)
{
    if (!model_ || !compute_)
        return;
    std::optional<RegroupRequest> request = Regroup::request(*model_, behavior);
    if (!request)
        return;
    askToRegroup(model_.get(), compute_.get(), std::move(*request));
}

} // namespace tovanel
