#pragma once

#include "base/detached.h"
#include "base/result.h"
#include "compute/chat_failure.h"
#include "compute/chat_turn.h"
#include "compute/provider.h"

#include "run_on_loop.h"

#include <QCoreApplication>
#include <QUuid>

#include <gtest/gtest.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tovanel::testing {

// A switched-on provider of the server at `address` with one enabled model "m"; a new id each
// time, so the parameters refused for one test never reach another.
inline Provider providerAt(const QString& address, ProviderAPI api, std::optional<QString> key = std::nullopt)
{
    Provider provider;
    provider.id = QUuid::createUuid();
    provider.name = QStringLiteral("Fake");
    provider.address = address;
    provider.api = api;
    provider.key = key;
    ModelEntry entry;
    entry.id = QStringLiteral("m");
    entry.enabled = true;
    provider.models = { entry };
    return provider;
}

inline QList<ChatTurn> question(const QString& text = QStringLiteral("Hi"))
{
    return { ChatTurn { ChatTurn::Role::user, text, {} } };
}

} // namespace tovanel::testing
