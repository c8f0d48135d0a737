#pragma once

#include "base/result.h"
#include "capture/capture_failure.h"
#include "engine/engine.h"

#include <QImage>
#include <QString>
#include <QUuid>

#include <functional>

namespace tovanel {

class AppModel;
class Clock;
class Compute;
class Records;
struct Area;

// What a training reaches of the running program. The application controller fills it when it
// opens a training; tests fill it with fakes. A missing part makes the steps that need it do
// nothing.
struct TrainingServices {
    using Report = std::function<void(const QString& text, bool trouble)>;

    AppModel* model = nullptr;
    Engine* engine = nullptr;
    // Asks the model unless `ask` is given; also numbers the requests a person waits for.
    Compute* compute = nullptr;
    Records* records = nullptr;
    // The wall time of new pictures; the system clock when none.
    const Clock* clock = nullptr;
    // Replaces Compute::ask.
    Engine::Ask ask;
    // A picture of the area now, or why there is none.
    std::function<Result<QImage, CaptureFailure>(const Area& area)> snapshot;
    // Hands a command told in the conversation to acting; `report` gets each status.
    std::function<void(const QString& text, const QUuid& behavior, Report report)> doCommand;
    // Ends the command told in Refine that repeats for the behavior, without a reason.
    std::function<void(const QUuid& behavior)> endLoop;
    // A question whose first button stays (and answers Return) and whose second goes on; true
    // only for the second.
    std::function<bool(
        const QString& message, const QString& informative, const QString& stay, const QString& leave)>
        confirm;
};

} // namespace tovanel
