#include "ui/behavior/pending_actions.h"

#include "app/app_controller.h"
#include "model/app_model.h"
#include "model/behavior.h"

namespace tovanel {

PendingActions& pendingActions()
{
    static PendingActions actions {
        [](AppController& controller, const Behavior& behavior, bool on) {
            controller.model().updateBehavior(behavior.id, [on](Behavior& b) {
                if (!on || b.watching)
                    b.act = on;
            });
        },
        [](AppController&, const Behavior&, bool) {},
        [](AppController&) {},
    };
    return actions;
}

} // namespace tovanel
