#include "base/startup_times.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

namespace tovanel::StartupTimes {
namespace {

double nowMs(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// When the process began, on the boot clock, in ms: the kernel keeps it in clock ticks since boot
// (field 22 of /proc/self/stat, after the command's name in parentheses). Negative when unread.
double processStartMs()
{
    std::FILE* stat = std::fopen("/proc/self/stat", "r");
    if (!stat)
        return -1;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    const char* after = read ? std::strrchr(line, ')') : nullptr;
    if (!after)
        return -1;
    unsigned long long ticks = 0;
    // From the state (field 3) on, the start time is the 20th field.
    if (std::sscanf(after + 2,
            "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu", &ticks)
        != 1)
        return -1;
    return double(ticks) * 1e3 / double(sysconf(_SC_CLK_TCK));
}

} // namespace

bool on()
{
    static const bool asked = std::getenv("TOVANEL_STARTUP_TIMES") != nullptr;
    return asked;
}

void mark(const char* what)
{
    if (!on())
        return;
    static const double began = processStartMs();
    // The main thread's own CPU time beside the clock's: a step whose clock time runs ahead of its
    // CPU time waits (on the X server, the keyring, the disk) rather than works.
    std::fprintf(stderr, "tovanel start-up: %7.1f ms (main thread's CPU %6.1f ms)  %s\n",
        began < 0 ? 0.0 : nowMs(CLOCK_BOOTTIME) - began, nowMs(CLOCK_THREAD_CPUTIME_ID), what);
}

} // namespace tovanel::StartupTimes
