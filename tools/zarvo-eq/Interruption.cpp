#include "Interruption.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace zarvo::cli
{
namespace
{
std::atomic<int> arrivedSignal{0};

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset (&set);
    sigaddset (&set, SIGINT);
    sigaddset (&set, SIGTERM);
    sigaddset (&set, SIGHUP);
    return set;
}

[[noreturn]] void waitForSignals (sigset_t set)
{
    for (;;)
    {
        int signal = 0;
        if (sigwait (&set, &signal) != 0)
            continue;

        int none = 0;
        if (!arrivedSignal.compare_exchange_strong (none, signal))
            _exit (128 + arrivedSignal.load()); // asked twice: the user does not want to wait
    }
}
} // namespace

void Interruption::install()
{
    // A reader that goes away makes a write fail with EPIPE, reported like any failed write.
    std::signal (SIGPIPE, SIG_IGN);

    const auto set = stopSignals();
    pthread_sigmask (SIG_BLOCK, &set, nullptr);
    std::thread (waitForSignals, set).detach();
}

bool Interruption::requested() noexcept
{
    return arrivedSignal.load() != 0;
}

int Interruption::exitStatus() noexcept
{
    return 128 + arrivedSignal.load();
}

int Interruption::report()
{
    std::fprintf (stderr, "zarvo-eq: interrupted\n");
    return exitStatus();
}
} // namespace zarvo::cli
