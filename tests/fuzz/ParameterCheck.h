#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace zarvo::fuzz
{
/** The parameters of one processor's tree, looked up once: each must hold a finite normalised value
    in 0..1, and the plain value the audio thread reads must lie inside its range. */
class ParameterCheck
{
public:
    ParameterCheck (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& tree);

    /** Aborts with the first parameter that breaks the rule; when names the moment for the report. */
    void run (const char* when) const;

private:
    struct Entry
    {
        juce::RangedAudioParameter* parameter;
        const std::atomic<float>* plain;
    };
    std::vector<Entry> entries;
};
} // namespace zarvo::fuzz
