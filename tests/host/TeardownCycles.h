#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Creates, prepares, runs and destroys the plug-in cycles times, driven from a thread of the host's
    own while this thread runs the message loop, as hosts that manage instances off their message
    thread do; the instance's timers keep coming due while it is torn down. JUCE's hosting makes
    every instance on the message thread and destroys VST2 and VST3 instances there too, but calls an
    LV2 plug-in's cleanup on the driving thread: the case the plug-in's wrapper must make safe. Fails
    (one line each) when an instance cannot be made. Returns the number of failures; a use after
    free shows as a crash or, under valgrind, as its report (natively the race is rare: run it under
    valgrind to see it). Call on the message thread. */
int runTeardownCycles (juce::AudioPluginFormat& format, const juce::PluginDescription& description, int cycles);
