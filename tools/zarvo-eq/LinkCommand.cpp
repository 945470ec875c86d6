/*
 * Prints the live instances of the session link, once or repeatedly, as a table or as JSON.
 * runLink reads the flags, fetches the shared LinkBus and then loops: each round prints a fresh
 * picture, through SessionJson or printSession, and flushes it. Without --watch the first round is
 * the last and gives status 0. With it, the loop ends when Interruption reports a signal, whose
 * status becomes the command's result.
 */
#include "Arguments.h"
#include "Commands.h"
#include "Interruption.h"
#include "SessionJson.h"

#include "link/LinkBus.h"
#include "platform/LinkClock.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace zarvo::cli
{
namespace
{
const char* const help = R"(usage: zarvo-eq link [--watch] [--json]

Lists the live Zarvo EQ instances on your session link (KELTO_LINK_NAME names another
session): slot, track name, colour, flags, reported latency, sample rate and heartbeat
age. --watch refreshes the list twice a second until interrupted. --json prints one JSON
document instead: per instance also every parameter's plain value by ID, and statusPublishedAt
(link clock, microseconds), which the audio thread renews after every block.

flags: h = name from the host, e = editor open, b = bypassed, a = processing audio

While no instance has its editor open, the instances publish no spectra, and the list says
"spectra paused".
)";

void printSession (kelto::link::LinkBus& bus)
{
    // One reading of the clock serves both the listing and the editor check below, so the two
    // judge the instances at the same moment.
    const auto now = kelto::platform::linkClockMicros();
    const auto slots = bus.listLiveSlots (now);
    std::printf ("%-4s  %-24s  %-8s  %-5s  %7s  %7s  %9s\n", "slot", "track", "colour", "flags", "latency", "rate",
                 "heartbeat");
    for (const auto& info : slots)
    {
        kelto::link::StatusBlock status {};
        // An instance can be listed while its status cannot be read; latency and rate are then
        // printed as 0 and the row stays.
        const bool hasStatus = bus.readStatus (info.slot, status);
        // Four fixed positions and a terminating 0, so the letters stay in their columns: a name
        // from the host plus active processing gives "h--a".
        const char flags[] = { (info.flags & kelto::link::kFlagNameFromHost) != 0 ? 'h' : '-',
                               (info.flags & kelto::link::kFlagEditorOpen) != 0 ? 'e' : '-',
                               (info.flags & kelto::link::kFlagBypassed) != 0 ? 'b' : '-', info.active ? 'a' : '-', 0 };
        // The mask drops the top eight bits of the colour, so 0xff3366cc prints as #3366cc. The
        // heartbeat age is in microseconds: 250000 prints as 250 ms.
        std::printf ("%-4d  %-24s  #%06x  %-5s  %7d  %7.0f  %6.0f ms\n", info.slot, info.name.toRawUTF8(),
                     info.colour & 0xffffffu, flags, hasStatus ? status.reportedLatency : 0,
                     hasStatus ? static_cast<double> (status.hostSampleRate) : 0.0,
                     static_cast<double> (info.heartbeatAgeMicros) / 1000.0);
    }
    // Returning here keeps the "spectra paused" line out of an empty list, where no editor could
    // be open either.
    if (slots.empty())
    {
        std::printf ("(no instances)\n");
        return;
    }

    // Instances compute and publish their spectra only while some editor of the session is open.
    if (!bus.anyLiveSlotFlagged (kelto::link::kFlagEditorOpen, now))
        std::printf ("spectra paused: no editor is open\n");
}
} // namespace

int runLink (const std::vector<std::string>& words)
{
    Arguments arguments (words);
    if (arguments.wantsHelp())
    {
        std::fputs (help, stdout);
        return 0;
    }

    const bool watch = arguments.takeFlag ("--watch");
    const bool json = arguments.takeFlag ("--json");
    std::vector<std::string> none;
    if (!arguments.takePositionals (none, 0, 0))
        return reportError (arguments.error());

    const auto bus = kelto::link::LinkBus::instance();
    if (bus == nullptr)
        return reportError ("the session link is not available (KELTO_LINK=0, or the shared memory is unusable)");

    // Stays null in text mode, so the pointer doubles as the mode switch in the loop. One object
    // serves every round of --watch.
    std::unique_ptr<SessionJson> document;
    if (json)
        document = std::make_unique<SessionJson>();

    for (;;)
    {
        // Moves the cursor home and clears the screen, so that the table is redrawn in place. JSON
        // is left free of escape sequences for the program that reads it.
        if (watch && !json)
            std::printf ("\033[H\033[2J");
        if (document != nullptr)
            std::fputs (document->describe (*bus).c_str(), stdout);
        else
            printSession (*bus);
        // Output to a pipe is buffered in blocks; without the flush a reader would not see each
        // round as it is printed.
        std::fflush (stdout);
        if (!watch)
            return 0;
        // Ten sleeps of 50 ms make the half second between rounds. The short steps let a signal
        // end the wait after about 50 ms at most instead of 500.
        for (int wait = 0; wait < 10 && !Interruption::requested(); ++wait)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        if (Interruption::requested())
            return Interruption::report();
    }
}
} // namespace zarvo::cli
