#pragma once

#include "compute/provider.h"
#include "compute/thinking.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace tovanel {

// What the model settings page and its rows ask of the application: the model actions of the
// application controller, one function each, so the page can be shown and tested without the
// whole program behind it. An action left empty does nothing (and a question answers no).
struct ComputeActions {
    std::function<void(const QUuid& provider)> scan;
    std::function<std::optional<QString>(const std::optional<QUuid>& id, const QString& name,
        const QString& address, const QString& key, ProviderAPI api)>
        saveProvider;
    std::function<bool(const QUuid& provider)> holdsDefault;
    std::function<bool(const ModelRef& ref)> isDefault;
    std::function<void(const QUuid& provider, bool on)> setProviderOn;
    std::function<void(const Provider& provider)> confirmRemoveProvider;
    std::function<void(const ModelRef& ref, bool enabled)> setModelEnabled;
    std::function<void(const ModelRef& ref)> testNow;
    std::function<void(const ModelRef& ref, const std::optional<ReadsImages>& marked)> markImages;
    std::function<void(const ModelRef& ref, bool refining)> setDefault;
    std::function<void(const Thinking& thinking, bool refining)> setThinking;

    // The actions of an application controller (any type with these methods), which must outlive
    // the page.
    template <typename Controller> static ComputeActions of(Controller& controller)
    {
        Controller* c = &controller;
        ComputeActions actions;
        actions.scan = [c](const QUuid& provider) { c->scan(provider); };
        actions.saveProvider = [c](const std::optional<QUuid>& id, const QString& name,
                                   const QString& address, const QString& key,
                                   ProviderAPI api) { return c->saveProvider(id, name, address, key, api); };
        actions.holdsDefault = [c](const QUuid& provider) { return c->holdsDefault(provider); };
        actions.isDefault = [c](const ModelRef& ref) { return c->isDefault(ref); };
        actions.setProviderOn = [c](const QUuid& provider, bool on) { c->setProviderOn(provider, on); };
        actions.confirmRemoveProvider = [c](const Provider& provider) { c->confirmRemoveProvider(provider); };
        actions.setModelEnabled
            = [c](const ModelRef& ref, bool enabled) { c->setModelEnabled(ref, enabled); };
        actions.testNow = [c](const ModelRef& ref) { c->testNow(ref); };
        actions.markImages = [c](const ModelRef& ref, const std::optional<ReadsImages>& marked) {
            c->markImages(ref, marked);
        };
        actions.setDefault = [c](const ModelRef& ref, bool refining) { c->setDefault(ref, refining); };
        actions.setThinking
            = [c](const Thinking& thinking, bool refining) { c->setThinking(thinking, refining); };
        return actions;
    }
};

} // namespace tovanel
