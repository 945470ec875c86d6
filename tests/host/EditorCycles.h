#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Opens and closes a hosted plug-in's editor in a real top-level window, cycles times, while an
    audio thread keeps calling processBlock, as a user opening and closing the window in a DAW
    during playback. Fails (one line each) when a window does not show, when the audio thread
    processed no block during a cycle, or when windows are left on the desktop afterwards.
    Returns the number of failures. Call on the message thread with a display. */
int runEditorCycles (juce::AudioPluginInstance& plugin, int cycles);
