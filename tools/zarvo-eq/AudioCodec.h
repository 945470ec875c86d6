#pragma once

#include "AudioFormat.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <vector>

namespace zarvo::cli
{
/** Audio as a command holds it: every channel whole, at one rate. */
struct AudioFile
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

/** Audio files in memory through libsndfile: any type it reads in, the chosen type out. */
class AudioCodec
{
public:
    /** Decodes a whole file. False with one line when it is no audio file or holds no usable
        audio. A file cut short (its header announces more frames than it holds) decodes the
        frames it has and says so in warning; otherwise warning is left empty. */
    static bool decode (const std::vector<unsigned char>& bytes, const std::string& name, AudioFile& out,
                        std::string& error, std::string& warning);

    /** Encodes the samples; integer formats clip at full scale rather than wrap. */
    static bool encode (const juce::AudioBuffer<float>& samples, double sampleRate, const AudioFormat& format,
                        std::vector<unsigned char>& bytes, std::string& error);
};
} // namespace zarvo::cli
