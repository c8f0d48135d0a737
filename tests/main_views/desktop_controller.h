#pragma once

// The application controller the tests on the private desktop run the real windows with.

#include "app/app_controller.h"
#include "base/clock.h"
#include "compute/compute.h"
#include "engine/engine.h"
#include "model/app_model.h"
#include "store/store.h"
#include "store/symmetric_key.h"

#include <QString>

#include <memory>

namespace tovanel::testing {

// Over a store in `folder` sealed with `key`, on the system clock; its watches take no looks, every
// question is answered No and notices go nowhere.
inline std::unique_ptr<AppController> controllerOverStore(const QString& folder, const SymmetricKey& key)
{
    auto store = std::make_unique<Store>(folder, key, Clock::system());
    auto model = std::make_unique<AppModel>(store.get());
    auto compute = std::make_unique<Compute>(model.get(), Clock::system());
    auto engine = std::make_unique<Engine>(model.get(), compute.get());
    engine->setLooping(false);
    AppController::Parts parts;
    parts.store = std::move(store);
    parts.model = std::move(model);
    parts.compute = std::move(compute);
    parts.engine = std::move(engine);
    return std::make_unique<AppController>(
        std::move(parts), [](const Question&) { return false; }, [](const Notice&) {});
}

} // namespace tovanel::testing
