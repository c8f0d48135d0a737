#pragma once

#include "base/detached.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

// Running tasks to their end in tests, turning the event loop meanwhile.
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

// Starts the task; its value lands in `out` when it ends.
template <typename T> Detached keepResult(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out)
{
    out->emplace(co_await std::move(task));
}

// The task's value, turning the event loop until it has one (QCoro::waitFor needs a value type
// that can be made empty, which Result cannot).
template <typename T> T finished(QCoro::Task<T>&& task)
{
    auto out = std::make_shared<std::optional<T>>();
    keepResult(std::move(task), out);
    const bool ended = spinUntil([&] { return out->has_value(); });
    EXPECT_TRUE(ended) << "the task did not end";
    return std::move(**out);
}
template <typename T> T finished(QCoro::Task<T>& task)
{
    return finished(std::move(task));
}

// Starts the task; `ended` is set when it ends.
inline Detached runMarking(QCoro::Task<void> task, std::shared_ptr<bool> ended)
{
    co_await std::move(task);
    *ended = true;
}

// Runs the task to its end.
inline void runToEnd(QCoro::Task<void> task)
{
    auto ended = std::make_shared<bool>(false);
    runMarking(std::move(task), ended);
    EXPECT_TRUE(spinUntil([&] { return *ended; })) << "the task did not end";
}

} // namespace tovanel::testing
