#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <string>

namespace zarvo::cli
{
/** Audio read from or written to a WAV file. */
struct AudioFile
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

/** Reads a whole WAV file. False with a one-line error for a missing, unreadable or non-WAV file. */
bool readWav (const juce::File& file, AudioFile& out, std::string& error);

/** Writes 32-bit float WAV through a temporary file beside the target that is renamed into place
    only when complete, so that a failure never leaves a half-written output. */
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, std::string& error);
} // namespace zarvo::cli
