/*
 * Carries a signal over to the message thread: the handler writes a byte into a pipe, the event
 * loop finds it readable, and drain() runs the callback there. Both ends are non-blocking, so a
 * full pipe cannot stall the handler, nor an empty one drain().
 */
#include "QuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace zarvo::standalone
{
namespace
{
// The handler may run on any thread, in the middle of anything: it only writes a byte into a pipe
// that the message thread watches.
volatile std::sig_atomic_t writeEnd = -1;

constexpr int kSignals[] = { SIGTERM, SIGINT };

extern "C" void onQuitSignal (int)
{
    // write() may change errno, which the interrupted code could be about to read.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (writeEnd, &byte, 1);
    errno = savedErrno;
}

void setHandler (void (*handler) (int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        sigaction (signal, &action, nullptr);
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> onSignalToUse) : onSignal (std::move (onSignalToUse))
{
    int ends[2];
    if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    readEnd = ends[0];
    writeEnd = ends[1];
    juce::LinuxEventLoop::registerFdCallback (readEnd, [this] (int) { drain(); }, POLLIN);
    setHandler (onQuitSignal);
}

QuitSignals::~QuitSignals()
{
    if (readEnd < 0)
        return;

    // Comes before the descriptors close, so that a signal arriving later does not write to a
    // closed or reused one.
    setHandler (SIG_DFL);
    juce::LinuxEventLoop::unregisterFdCallback (readEnd);
    ::close (writeEnd);
    ::close (readEnd);
    writeEnd = -1;
}

void QuitSignals::drain()
{
    char bytes[16];
    bool arrived = false;
    // Empties the pipe, so several signals waiting together make one call.
    while (::read (readEnd, bytes, sizeof (bytes)) > 0)
        arrived = true;

    if (arrived && onSignal != nullptr)
        onSignal();
}
} // namespace zarvo::standalone
