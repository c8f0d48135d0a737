#pragma once

namespace tovanel::StartupTimes {

// With TOVANEL_STARTUP_TIMES set, writes to standard error how long after the process began (exec)
// the start-up reached `what`, to find where start-up spends its time without a profiler. Off by
// default, and then one test of a flag read once.
void mark(const char* what);

} // namespace tovanel::StartupTimes
