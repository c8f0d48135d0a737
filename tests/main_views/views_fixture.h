#pragma once

#include "app/alerts.h"
#include "app/app_controller.h"
#include "compute/compute.h"
#include "engine/engine.h"
#include "fake_clock.h"
#include "model/app_model.h"
#include "no_model.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tovanel::testing {

// A controller over a model without a store, model access and an engine on a fake clock whose
// watches take no looks: views see the states that sync() gives. Questions are recorded and
// answered `answer`, No unless a test says otherwise.
class ViewsTest : public ::testing::Test {
protected:
    ViewsTest()
    {
        auto owned = std::make_unique<AppModel>(nullptr);
        AppModel* model = owned.get();
        auto compute = std::make_unique<Compute>(model, clock);
        auto engine = std::make_unique<Engine>(model, compute.get(), clock);
        engine->setLooping(false);
        engine->setAsk(noModel());
        AppController::Parts parts;
        parts.model = std::move(owned);
        parts.compute = std::move(compute);
        parts.engine = std::move(engine);
        controller = std::make_unique<AppController>(
            std::move(parts),
            [this](const Question& question) {
                asked.append(question);
                return answer;
            },
            [](const Notice&) {});
    }

    AppModel& model() { return controller->model(); }
    Engine& engine() { return controller->engine(); }

    QUuid addProject(const QString& name, bool open = true)
    {
        const Project made = model().addProject();
        model().rename(made.id, name);
        if (!open)
            model().toggleOpen(made.id);
        return made.id;
    }

    // Added to the project, which opens; the engine follows at once.
    QUuid addBehavior(const QUuid& project, const QString& name, BehaviorKind kind, bool watching,
        bool act = false, double minSeconds = 2, double maxSeconds = 5)
    {
        Behavior behavior;
        behavior.id = QUuid::createUuid();
        behavior.name = name;
        behavior.kind = kind;
        behavior.watching = watching;
        behavior.act = act;
        behavior.minSeconds = minSeconds;
        behavior.maxSeconds = maxSeconds;
        const std::optional<Behavior> added = model().addBehavior(behavior, project);
        engine().sync();
        return added->id;
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    FakeClock clock;
    std::unique_ptr<AppController> controller;
    QList<Question> asked;
    // What every question is answered.
    bool answer = false;
};

} // namespace tovanel::testing
