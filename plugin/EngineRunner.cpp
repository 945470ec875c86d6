/*
 * Brings a block to the engine's rate, runs the engine on it and brings the result back into the
 * caller's channels, keeping a mono capture at the host's rate on the side. At index 0 the engine
 * works on the caller's channels directly and fills the capture itself; above that it works in the
 * oversamplers' own buffers. The capture holds one block and is overwritten by the next, so it has
 * to be read before the next run.
 */
#include "EngineRunner.h"

namespace kelto
{
EngineRunner::EngineRunner (dsp::EqEngine& eqEngine, OversamplerBank& bank) : engine (eqEngine), oversamplers (bank) {}

void EngineRunner::prepare (int maximumBlock)
{
    capture.setSize (1, maximumBlock);
    // Four times is enough for the highest index, 2: a block of 512 samples becomes 2048.
    oversampledCapture.setSize (1, 4 * maximumBlock);
}

void EngineRunner::writeMonoCapture (const float* const* channels, int numChannels, int numSamples)
{
    float* out = capture.getWritePointer (0);
    if (numChannels == 1)
    {
        juce::FloatVectorOperations::copy (out, channels[0], numSamples);
        return;
    }

    // Any count but 1 is read as two channels. Halving the sum keeps equal channels at their
    // level: 0.8 and 0.8 give 0.8.
    for (int i = 0; i < numSamples; ++i)
        out[i] = 0.5f * (channels[0][i] + channels[1][i]);
}

void EngineRunner::run (int index, float* const* channels, int numChannels, int numSamples, const Inputs& inputs,
                        bool captureSamples)
{
    const float* const* sidechain = inputs.sidechain;
    const int sidechainChannels = inputs.sidechainChannels;

    if (index == 0)
    {
        engine.process (channels, numChannels, numSamples, sidechain, sidechainChannels, inputs.source,
                        captureSamples ? capture.getWritePointer (0) : nullptr);
        return;
    }

    // Index 1 gives a factor of 2, index 2 a factor of 4.
    const int factor = 1 << index;
    juce::dsp::AudioBlock<float> mainBlock (channels, static_cast<size_t> (numChannels), static_cast<size_t> (numSamples));
    auto upMain = oversamplers.main (index).processSamplesUp (mainBlock);

    float* upChannels[2] = { upMain.getChannelPointer (0), numChannels > 1 ? upMain.getChannelPointer (1) : nullptr };
    const float* upSidechain[2] = { nullptr, nullptr };
    if (sidechain != nullptr)
    {
        juce::dsp::AudioBlock<float> sidechainBlock (inputs.sidechain, static_cast<size_t> (sidechainChannels),
                                                     static_cast<size_t> (numSamples));
        auto upBlock = oversamplers.sidechain (index).processSamplesUp (sidechainBlock);
        for (int channel = 0; channel < sidechainChannels; ++channel)
            upSidechain[channel] = upBlock.getChannelPointer (static_cast<size_t> (channel));
    }

    const float* upSource = nullptr;
    if (inputs.source != nullptr)
    {
        float* sourceChannels[] = { inputs.source };
        juce::dsp::AudioBlock<float> sourceBlock (sourceChannels, 1, static_cast<size_t> (numSamples));
        upSource = oversamplers.source (index).processSamplesUp (sourceBlock).getChannelPointer (0);
    }

    float* upCapture = captureSamples ? oversampledCapture.getWritePointer (0) : nullptr;
    engine.process (upChannels, numChannels, numSamples * factor, sidechain != nullptr ? upSidechain : nullptr,
                    sidechainChannels, upSource, upCapture);

    // The engine has changed the upsampled block in place, so going down picks up its result and
    // writes it over the caller's input.
    oversamplers.main (index).processSamplesDown (mainBlock);

    float* captureOut = capture.getWritePointer (0);
    // At factor 4 host sample 3 comes from oversampled sample 12. Without captureSamples upCapture
    // is null, which the loop condition keeps from being read.
    for (int i = 0; captureSamples && i < numSamples; ++i)
        captureOut[i] = upCapture[i * factor];
}
} // namespace kelto
