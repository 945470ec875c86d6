/*
 * Brings the main signal, sidechain and Make Room source to the engine's rate, runs the engine,
 * and brings the main signal back down in place. Index 0 skips the oversamplers. Either path
 * leaves a host-rate mono capture, which getCapture hands out until the next block overwrites it.
 */
#include "EngineRunner.h"

namespace kelto
{
EngineRunner::EngineRunner (dsp::EqEngine& eqEngine, OversamplerBank& bank) : engine (eqEngine), oversamplers (bank) {}

void EngineRunner::prepare (int maximumBlock)
{
    capture.setSize (1, maximumBlock);
    oversampledCapture.setSize (1, 4 * maximumBlock);
}

void EngineRunner::writeMonoCapture (const float* const* channels, int numChannels, int numSamples)
{
    float* out = capture.getWritePointer (0);
    // Any count other than 1 reads both channels[0] and channels[1], so callers pass one or two
    // channels.
    if (numChannels == 1)
    {
        juce::FloatVectorOperations::copy (out, channels[0], numSamples);
        return;
    }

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

    // Index 2 gives factor 4: 128 host samples become 512 engine samples. No index may exceed 2,
    // because oversampledCapture holds 4 * maximumBlock samples.
    const int factor = 1 << index;
    float* const* upChannels = oversamplers.main (index).up (channels, numChannels, numSamples);

    float* const* upSidechain = nullptr;
    if (sidechain != nullptr)
        upSidechain = oversamplers.sidechain (index).up (sidechain, sidechainChannels, numSamples);

    const float* upSource = nullptr;
    if (inputs.source != nullptr)
    {
        const float* sourceChannels[] = { inputs.source };
        upSource = oversamplers.source (index).up (sourceChannels, 1, numSamples)[0];
    }

    float* upCapture = captureSamples ? oversampledCapture.getWritePointer (0) : nullptr;
    engine.process (upChannels, numChannels, numSamples * factor, upSidechain, sidechainChannels, upSource, upCapture);

    oversamplers.main (index).down (channels, numChannels, numSamples);

    float* captureOut = capture.getWritePointer (0);
    // Keeping one sample in factor brings the capture back to host rate: at factor 4, output
    // samples 0, 1, 2 come from 0, 4, 8.
    for (int i = 0; captureSamples && i < numSamples; ++i)
        captureOut[i] = upCapture[i * factor];
}
} // namespace kelto
