#pragma once

#include "exploring/explore_level.h"

#include <QString>

namespace tovanel {

class AppController;
class AppModel;

// An exploring conversation at one level. The conversation is not built yet: start() and stop()
// keep their places in the controller's flow.
class Exploration {
public:
    Exploration(AppController* controller, ExploreLevel level)
        : controller_(controller)
        , level_(level)
    {
    }

    const ExploreLevel& level() const { return level_; }

    // The project's or behavior's name, or the product's name for the whole system.
    static QString name(const ExploreLevel& level, const AppModel& model);

    void start() { started_ = true; }
    void stop() { started_ = false; }
    bool started() const { return started_; }

private:
    AppController* controller_ = nullptr;
    ExploreLevel level_;
    bool started_ = false;
};

} // namespace tovanel
