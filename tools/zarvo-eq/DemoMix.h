#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace zarvo::cli
{
/** A short stereo mix made in code, so that no audio files ship: four-on-the-floor kick, a bass
    line, a wide detuned pad with some low-mid mud, and hats. Deterministic for a given rate. */
juce::AudioBuffer<float> makeDemoMix (double sampleRate, double seconds);

/** A sustained stereo pad chord, the track that makes room. */
juce::AudioBuffer<float> makePad (double sampleRate, double seconds);

/** A mono vocal-like line: a buzzy voice with vowel formants and vibrato, singing one-second
    phrases with one-second gaps (phrases start at 0 s). */
juce::AudioBuffer<float> makeVocalLike (double sampleRate, double seconds);

/** Average level of the stretch [startSeconds, endSeconds) of a signal in a third of an octave
    around a frequency, in dB, summed over its channels (for reporting what Make Room did). */
double bandLevelDb (const juce::AudioBuffer<float>& signal, double sampleRate, double frequency, double startSeconds,
                    double endSeconds);

/** The magnitude at one frequency, in dB, of an impulse response (the first channel of the
    output for a unit impulse at sample 0): the exact transform at that frequency, not an FFT bin. */
double responseDb (const juce::AudioBuffer<float>& impulseResponse, double sampleRate, double frequency);

/** The largest magnitude over all channels, in dBFS. */
double peakDb (const juce::AudioBuffer<float>& signal);
} // namespace zarvo::cli
