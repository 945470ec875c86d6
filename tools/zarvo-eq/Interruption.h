#pragma once

namespace zarvo::cli
{
/** SIGINT, SIGTERM and SIGHUP turned into a request that the command stops, so that it unwinds as
    on a normal exit: processors leave the session link (the region goes with its last user),
    temporary files are removed and no output is left half written.

    install() blocks those signals in every thread (call it first in main, before any thread
    starts) and waits for them on a thread of its own. Long loops poll requested(). A second
    signal ends the process at once. */
class Interruption
{
public:
    static void install();

    /** True once a signal asked the command to stop; safe from any thread. */
    static bool requested() noexcept;

    /** The exit status for the signal that arrived: 128 + its number, as a shell reports it. */
    static int exitStatus() noexcept;

    /** Prints the one line that says the command stopped and returns exitStatus(). */
    static int report();
};
} // namespace zarvo::cli
