#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace zarvo::cli
{
/** A short stereo mix made in code, so that no audio files ship: four-on-the-floor kick, a bass
    line, a wide detuned pad with some low-mid mud, and hats. Deterministic for a given rate. */
juce::AudioBuffer<float> makeDemoMix (double sampleRate, double seconds);

/** Average level of a signal in a third of an octave around a frequency, in dB, summed over its
    channels (for reporting what the equaliser did). */
double bandLevelDb (const juce::AudioBuffer<float>& signal, double sampleRate, double frequency);
} // namespace zarvo::cli
