#pragma once

#include "model/area.h"
#include "model/behavior.h"
#include "training/training.h"
#include "training/training_services.h"

#include <memory>

namespace tovanel {

// A training with nothing behind it, for tests that need only that one is open and what it edits.
inline std::shared_ptr<Training> bareTraining(
    Training::Mode mode, BehaviorKind kind = BehaviorKind::translation)
{
    return std::make_shared<Training>(TrainingServices {}, mode, kind, QStringLiteral("Chat"), Area(),
        QString(), QList<Shot>(), std::nullopt, std::nullopt);
}

} // namespace tovanel
