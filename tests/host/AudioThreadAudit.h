#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** Counts the heap allocations and mutex acquisitions made on the calling thread while armed, and
    tells apart those made by a loaded plug-in binary (its code is on the stack) from the host's
    own. This executable interposes the C allocator, operator new and the mutex functions. */
class AudioThreadAudit
{
public:
    /** Watches the code of every object loaded from a path starting with pluginPath (the binary,
        or the bundle folder it lives in). Call after the plug-in is loaded. */
    explicit AudioThreadAudit (const juce::String& pluginPath);

    struct Counts
    {
        std::size_t pluginAllocations = 0, pluginLocks = 0, hostAllocations = 0, hostLocks = 0;
    };

    /** Counts the events on this thread until disarm. */
    void arm();
    void disarm();

    Counts counts() const;

    /** False when the plug-in's code could not be found in the process. */
    bool foundPlugin() const noexcept;
};
