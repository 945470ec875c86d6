#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Creates, prepares, runs and destroys the plug-in cycles times from a thread of the host's own
    while this thread runs the message loop, as hosts that manage instances off their message thread
    do: the instance's timers keep coming due while it is torn down. Fails (one line each) when an
    instance cannot be made. Returns the number of failures; a use after free shows as a crash or,
    under a sanitizer or valgrind, as its report. Call on the message thread. */
int runTeardownCycles (juce::AudioPluginFormat& format, const juce::PluginDescription& description, int cycles);
