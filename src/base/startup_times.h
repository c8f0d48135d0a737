#pragma once

namespace tovanel::StartupTimes {

// With TOVANEL_STARTUP_TIMES set, writes to standard error how long after the process began (exec)
// the start-up reached `what`, and how much CPU time the main thread had used by then, to find
// where start-up spends its time, and whether it works or waits there, without a profiler. Off by
// default, and then one test of a flag read once.
void mark(const char* what);

// Whether the marks are written, for a mark that costs something to set up.
bool on();

} // namespace tovanel::StartupTimes
