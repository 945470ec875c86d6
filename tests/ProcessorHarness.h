#pragma once

#include "plugin/KeltoProcessor.h"

namespace zarvo::test
{
/** A transport that plays from a position the test sets. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    bool playing = true;
    std::int64_t position = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSamples (position);
        return info;
    }
};

/** One processor driven as a host would: a layout, prepare, consecutive blocks, and a record of
    the host notifications. */
class ProcessorHarness : private juce::AudioProcessorListener
{
public:
    explicit ProcessorHarness (int mainChannels = 2, int sidechainChannels = 0);
    ~ProcessorHarness() override;

    void set (const juce::String& id, float plainValue);
    void prepare (double sampleRate, int maximumBlock);

    /** Runs one host block in place; buffer holds the main channels then the sidechain's. */
    void process (juce::AudioBuffer<float>& buffer);

    /** Runs a signal through in consecutive blocks of blockSize and returns the main output. */
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int blockSize);

    int totalChannels() const;

    kelto::KeltoProcessor processor;
    TestPlayHead playHead;
    int latencyNotifications = 0;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyNotifications;
    }
};

/** A sine of the given frequency and amplitude on every channel. */
juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double frequency, double sampleRate,
                                   float amplitude = 0.5f);
} // namespace zarvo::test
