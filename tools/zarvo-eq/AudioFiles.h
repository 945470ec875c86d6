#pragma once

#include "AudioCodec.h"
#include "OutputFile.h"

#include <string>

namespace zarvo::cli
{
/** Reads and decodes an audio input, a file or "-" for the standard input. A file cut short is
    used as far as it goes, with a warning on the standard error stream. False with one line. */
bool readAudio (const std::string& path, AudioFile& out, std::string& error);

/** Encodes the samples in the format and writes them by the output's rules. False with one line. */
bool writeAudio (const OutputFile& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                 const AudioFormat& format, std::string& error);

/** The same as 32-bit float WAV, the format of the files a command makes by itself. */
bool writeFloatWav (const OutputFile& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                    std::string& error);
} // namespace zarvo::cli
