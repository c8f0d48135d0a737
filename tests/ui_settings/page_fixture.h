/*
 * Stands in for the application behind the settings widgets. PageTest builds the model and points
 * the recorder at it, a test edits the settings through settle, and the widgets get the callbacks
 * made by actions(). Callbacks that ask for something add their name to calls, and several also
 * keep their arguments in a typed list; the guards read the model's current settings instead.
 */
#pragma once

#include "compute/compute.h"
#include "fake_clock.h"
#include "model/app_model.h"
#include "ui/settings/compute_actions.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tovanel::testing {

// The model actions as the page calls them, recorded; the guards answer from the settings the
// way the application's do, and nothing else changes.
struct RecordedActions {
    // Not owned. It must be set before a guard runs, since the guards dereference it; the PageTest
    // constructor does so.
    AppModel* model = nullptr;
    // Holds the names in the order of the calls. The guards add nothing here, so an empty list
    // means that no action was asked for, even if a guard was consulted.
    QStringList calls;
    // What the next saves return: empty for success, or the problem to show.
    std::optional<QString> saveAnswer;
    struct Saved {
        std::optional<QUuid> id;
        QString name;
        QString address;
        QString key;
        ProviderAPI api;
    };
    QList<Saved> saved;
    QList<std::pair<ModelRef, std::optional<ReadsImages>>> marks;
    // The flag is true for refining here and in levels, while in switches and enables it is the
    // wanted on state.
    QList<std::pair<ModelRef, bool>> defaults;
    QList<std::pair<Thinking, bool>> levels;
    QList<std::pair<QUuid, bool>> switches;
    QList<std::pair<ModelRef, bool>> enables;

    // The callbacks capture this, so the record must stay in place and outlive them; those taken
    // from one record do not write to a copy of it.
    ComputeActions actions()
    {
        ComputeActions made;
        made.scan = [this](const QUuid&) { calls << QStringLiteral("scan"); };
        made.saveProvider = [this](const std::optional<QUuid>& id, const QString& name,
                                const QString& address, const QString& key, ProviderAPI api) {
            calls << QStringLiteral("saveProvider");
            // Recorded before the answer is returned, so a refused save is kept as well.
            saved.append({ id, name, address, key, api });
            return saveAnswer;
        };
        made.holdsDefault = [this](const QUuid& provider) {
            const Settings& s = model->settings();
            return (s.behaviorsDefault && s.behaviorsDefault->provider == provider)
                || (s.refiningDefault && s.refiningDefault->provider == provider);
        };
        made.isDefault = [this](const ModelRef& ref) {
            const Settings& s = model->settings();
            // An empty optional equals no ModelRef, so an unset default needs no check of its own.
            return s.behaviorsDefault == ref || s.refiningDefault == ref;
        };
        made.setProviderOn = [this](const QUuid& provider, bool on) {
            calls << QStringLiteral("setProviderOn");
            switches.append({ provider, on });
        };
        made.confirmRemoveProvider
            = [this](const Provider&) { calls << QStringLiteral("confirmRemoveProvider"); };
        made.setModelEnabled = [this](const ModelRef& ref, bool on) {
            calls << QStringLiteral("setModelEnabled");
            enables.append({ ref, on });
        };
        made.testNow = [this](const ModelRef&) { calls << QStringLiteral("testNow"); };
        made.markImages = [this](const ModelRef& ref, const std::optional<ReadsImages>& value) {
            calls << QStringLiteral("markImages");
            marks.append({ ref, value });
        };
        made.setDefault = [this](const ModelRef& ref, bool refining) {
            calls << QStringLiteral("setDefault");
            defaults.append({ ref, refining });
        };
        made.setThinking = [this](const Thinking& level, bool refining) {
            calls << QStringLiteral("setThinking");
            levels.append({ level, refining });
        };
        return made;
    }
};

inline ModelEntry entry(const QString& id, bool enabled = true)
{
    ModelEntry made;
    made.id = id;
    made.enabled = enabled;
    return made;
}

inline Provider provider(const QString& name, ProviderAPI api, QList<ModelEntry> models)
{
    Provider made;
    // The id is new on each call, so two providers of the same name differ; keep the returned
    // value to compare ids later.
    made.id = QUuid::createUuid();
    made.name = name;
    made.address = QStringLiteral("https://") + name.toLower() + QStringLiteral(".example/v1");
    made.api = api;
    made.models = std::move(models);
    return made;
}

// A model without a store, model access over a fake clock, and recorded actions.
class PageTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared: the clock, then the model, then compute,
    // which needs both. They are destroyed in reverse, so compute goes before the model it points
    // to.
    PageTest()
        : model(std::make_unique<AppModel>(nullptr))
        , compute(std::make_unique<Compute>(model.get(), clock))
    {
        recorded.model = model.get();
    }

    void settle(const std::function<void(Settings&)>& edit) { model->changeSettings(edit); }

    FakeClock clock { QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC) };
    std::unique_ptr<AppModel> model;
    std::unique_ptr<Compute> compute;
    RecordedActions recorded;
};

} // namespace tovanel::testing
