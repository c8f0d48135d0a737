#pragma once

#include "base/detached.h"

#include <QCoroTask>

namespace tovanel::testing {

// Runs a task to its end without anyone waiting for it: the tests look at what it left behind.
inline Detached runDetached(QCoro::Task<void> task)
{
    co_await std::move(task);
}

} // namespace tovanel::testing
