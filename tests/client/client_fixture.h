#pragma once

#include "base/detached.h"
#include "base/result.h"
#include "compute/chat_failure.h"
#include "compute/chat_turn.h"
#include "compute/provider.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tovanel::testing {

// Turns the event loop until the condition holds. The deadline only keeps a broken test from
// hanging; nothing is measured.
inline bool spinUntil(const std::function<bool()>& condition)
{
    QDeadlineTimer guard(20'000);
    while (!condition()) {
        if (guard.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

namespace detail {
template <typename T> Detached keep(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out)
{
    out->emplace(co_await std::move(task));
}
} // namespace detail

// The task's value, turning the event loop until it has one (QCoro::waitFor needs a value type
// that can be made empty, which Result cannot).
template <typename T> T finished(QCoro::Task<T>&& task)
{
    auto out = std::make_shared<std::optional<T>>();
    detail::keep(std::move(task), out);
    const bool ended = spinUntil([&] { return out->has_value(); });
    EXPECT_TRUE(ended) << "the task did not end";
    return std::move(**out);
}
template <typename T> T finished(QCoro::Task<T>& task)
{
    return finished(std::move(task));
}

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
