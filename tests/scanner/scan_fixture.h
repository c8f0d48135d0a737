#pragma once

#include "base/detached.h"
#include "compute/compute.h"
#include "compute/scanner.h"
#include "fake_clock.h"
#include "fake_model_server.h"
#include "model/app_model.h"
#include "run_on_loop.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tovanel::testing {

// A model without a store (nothing is saved), its facade over a fake clock, and a fake server on
// 127.0.0.1 that answers 404 to every path no test routed.
class ScanFixture : public ::testing::Test {
protected:
    ScanFixture() { server.setFallback(FakeModelServer::whole(404, R"({"error":{"message":"no route"}})")); }

    // Adds a provider of the fake server (or of another address) and gives its id.
    QUuid addProvider(ProviderAPI api, std::optional<QString> key = std::nullopt,
        std::optional<QString> address = std::nullopt, QList<ModelEntry> models = {})
    {
        Provider provider;
        provider.id = QUuid::createUuid();
        provider.name = QStringLiteral("Fake");
        provider.address = address.value_or(server.address());
        provider.api = api;
        provider.key = std::move(key);
        provider.models = std::move(models);
        model.changeSettings([&provider](Settings& settings) { settings.providers.append(provider); });
        return provider.id;
    }

    void scan(const QUuid& id) { runToEnd(Scanner(compute).scan(id)); }

    Provider provider(const QUuid& id) const { return *model.settings().provider(id); }
    QList<QString> ids(const QUuid& id) const
    {
        QList<QString> list;
        for (const ModelEntry& entry : provider(id).models)
            list.append(entry.id);
        return list;
    }
    QList<QByteArray> paths() const
    {
        QList<QByteArray> list;
        for (const FakeModelServer::Request& request : server.requests())
            list.append(request.method + " " + request.path);
        return list;
    }

    FakeModelServer server;
    FakeClock clock;
    AppModel model { nullptr };
    Compute compute { &model, clock };
};

} // namespace tovanel::testing
