#pragma once

#include "diag/HostLog.h"

#include <atomic>
#include <memory>

namespace kelto
{
class KeltoProcessor;

/** The processor's side of the host log: opens the log when its folder exists, and on every
    housekeeping tick writes a line for each prepare, each change of the reported latency and each
    change of the track's state, then flushes what the audio thread recorded. The audio thread
    records its blocks through get() directly. */
class HostLogWriter
{
public:
    /** Opens the log for this instance, naming the host, the build and the process. Message thread. */
    void open (KeltoProcessor& processor);
    void close() { log.reset(); }

    /** The open log, or null. */
    diag::HostLog* get() noexcept { return log.get(); }

    /** Counts a prepare; the next tick writes its line. Any thread. */
    void notePrepared() noexcept { prepareGeneration.fetch_add (1); }

    /** The record of a block the processor is about to process (bypassState: 0 processing, 1 the
        bypass parameter on, 2 bypassed by the host). Audio thread. */
    diag::HostLogRecord makeRecord (const KeltoProcessor& processor, int numSamples, int bypassState) const noexcept;

    /** Writes what changed since the last tick and flushes. Message thread. */
    void writeLines (const KeltoProcessor& processor);

private:
    std::unique_ptr<diag::HostLog> log;
    std::atomic<int> prepareGeneration { 0 };
    int loggedPrepareGeneration = 0;
    int loggedLatency = 0;
    juce::String lastLoggedStatus;
};
} // namespace kelto
