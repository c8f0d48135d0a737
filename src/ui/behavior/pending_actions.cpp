/*
 * Keeps one shared set of replaceable callbacks, built on first use with lambdas that do nothing.
 */
#include "ui/behavior/pending_actions.h"

#include "app/app_controller.h"
#include "model/app_model.h"
#include "model/behavior.h"

namespace tovanel {

PendingActions& pendingActions()
{
    static PendingActions actions {
        [](AppController&, const Behavior&, bool) {},
        [](AppController&) {},
    };
    return actions;
}

} // namespace tovanel
