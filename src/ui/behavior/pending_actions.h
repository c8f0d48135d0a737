#pragma once

#include <QString>

#include <functional>

namespace tovanel {

class AppController;
struct Behavior;

// Controller actions the behavior views call that the controller does not offer yet. Each has a
// plain stand-in until the controller's own action is wired here in place of it.
struct PendingActions {
    // Opens the refining training of the behavior, of its settings draft when `draft`. The stand-in
    // does nothing.
    std::function<void(AppController&, const Behavior&, bool draft)> refineInstructions;
    // Stores the behavior being made and ends its training. The stand-in does nothing.
    std::function<void(AppController&)> startWatching;
};

PendingActions& pendingActions();

} // namespace tovanel
