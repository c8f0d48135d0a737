#include "app/terminate_signal.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace tovanel {

namespace {

// [0] is written by the handler, [1] read by the main loop.
int pair[2] = { -1, -1 };
std::atomic<bool> up { false };
// Fires SIGALRM once when armed; made before any signal can come, since making it is not safe in a
// handler and arming it is.
timer_t unheardTimer {};
bool haveTimer = false;

void armUnheard(long nanoseconds)
{
    itimerspec when {};
    when.it_value.tv_nsec = nanoseconds;
    if (haveTimer)
        ::timer_settime(unheardTimer, 0, &when, nullptr);
    else
        ::alarm(nanoseconds > 0 ? 1 : 0);
}

void onTerminate(int)
{
    const int saved = errno;
    const char byte = 1;
    // Non-blocking: when the pipe is full a signal is already waiting to be heard.
    [[maybe_unused]] const ssize_t written = ::write(pair[0], &byte, 1);
    if (!up.load(std::memory_order_acquire))
        armUnheard(500'000'000);
    errno = saved;
}

// Start-up did not come back to the main loop in time to hear the signal.
void onUnheard(int)
{
    ::_exit(0);
}

} // namespace

bool TerminateSignal::install()
{
    if (pair[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction unheard = {};
    unheard.sa_handler = onUnheard;
    sigemptyset(&unheard.sa_mask);
    sigevent event {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    haveTimer = ::timer_create(CLOCK_MONOTONIC, &event, &unheardTimer) == 0;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGALRM, &unheard, nullptr) == 0;
}

void TerminateSignal::started()
{
    up.store(true, std::memory_order_release);
}

TerminateSignal::TerminateSignal(std::function<void()> heard, QObject* parent)
    : QObject(parent)
    , heard_(std::move(heard))
{
    if (pair[1] < 0)
        return;
    notifier_ = new QSocketNotifier(pair[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        // Heard in time: the program's own way out takes as long as writing its documents needs.
        armUnheard(0);
        char bytes[16];
        while (::read(pair[1], bytes, sizeof bytes) > 0) { }
        if (heard_)
            heard_();
    });
}

} // namespace tovanel
