/*
 * Drives one processor through its bus layout, preparation and audio blocks, so tests need no real
 * host. The constructor fixes the layout and attaches the play head and listener; prepare has to
 * come before audio is run. From there run cuts a signal into blocks and hands each to process,
 * which moves the shared play head on, so successive calls continue on one timeline.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace zarvo::test
{
namespace
{
// Any count other than 0 or 1 gives stereo.
juce::AudioChannelSet channelSet (int channels)
{
    switch (channels)
    {
        case 0: return juce::AudioChannelSet::disabled();
        case 1: return juce::AudioChannelSet::mono();
        default: return juce::AudioChannelSet::stereo();
    }
}
} // namespace

ProcessorHarness::ProcessorHarness (int mainChannels, int sidechainChannels)
{
    auto layout = processor.getBusesLayout();
    layout.getChannelSet (true, 0) = channelSet (mainChannels);
    layout.getChannelSet (false, 0) = channelSet (mainChannels);
    if (layout.inputBuses.size() > 1)
        layout.getChannelSet (true, 1) = channelSet (sidechainChannels);
    EXPECT_TRUE (processor.setBusesLayout (layout));

    processor.setPlayHead (&playHead);
    processor.addListener (this);
}

// The play head is declared after the processor and so destroyed before it; detaching it here
// keeps the processor from holding a dead pointer.
ProcessorHarness::~ProcessorHarness()
{
    processor.removeListener (this);
    processor.setPlayHead (nullptr);
}

// An unknown ID fails the test but returns only from this function, so the caller carries on.
void ProcessorHarness::set (const juce::String& id, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void ProcessorHarness::prepare (double sampleRate, int maximumBlock)
{
    processor.setRateAndBufferSizeDetails (sampleRate, maximumBlock);
    processor.prepareToPlay (sampleRate, maximumBlock);
}

int ProcessorHarness::totalChannels() const
{
    return juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
}

void ProcessorHarness::process (juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    playHead.position += buffer.getNumSamples();
}

// The last block may be short: 1000 samples in blocks of 512 run as 512 and 488. Clearing each
// block keeps the sidechain, and main channels the input lacks, silent.
juce::AudioBuffer<float> ProcessorHarness::run (const juce::AudioBuffer<float>& input, int blockSize)
{
    const int mainChannels = processor.getMainBusNumInputChannels();
    juce::AudioBuffer<float> output (mainChannels, input.getNumSamples());
    juce::AudioBuffer<float> block (totalChannels(), blockSize);

    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, input.getNumSamples() - start);
        block.setSize (totalChannels(), n, false, false, true);
        block.clear();
        for (int c = 0; c < juce::jmin (mainChannels, input.getNumChannels()); ++c)
            block.copyFrom (c, 0, input, c, start, n);

        process (block);

        for (int c = 0; c < mainChannels; ++c)
            output.copyFrom (c, start, block, c, 0, n);
    }
    return output;
}

juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double frequency, double sampleRate,
                                   float amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto value = static_cast<float> (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
        for (int c = 0; c < numChannels; ++c)
            buffer.setSample (c, i, value);
    }
    return buffer;
}
} // namespace zarvo::test
