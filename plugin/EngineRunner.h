#pragma once

#include "OversamplerBank.h"
#include "dsp/EqEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kelto
{
/** Runs the engine on a block at the oversampling factor in force: the main signal, the sidechain
    and the Make Room source up, the engine, the main signal down; and keeps the block's mono
    capture of the processed signal that the link publishes. Audio thread, after prepare. */
class EngineRunner
{
public:
    /** What the engine hears besides the main signal; null or 0 for none. */
    struct Inputs
    {
        float* const* sidechain = nullptr;
        int sidechainChannels = 0;
        float* source = nullptr;
    };

    EngineRunner (dsp::EqEngine& engine, OversamplerBank& oversamplers);

    /** Sizes the capture for blocks of up to maximumBlock host samples (message thread). */
    void prepare (int maximumBlock);

    /** Processes the block in place at factor index 0..2; captureSamples fills the mono capture
        from the engine (every F-th sample of the oversampled one: it is not listened to). */
    void run (int index, float* const* channels, int numChannels, int numSamples, const Inputs& inputs,
              bool captureSamples);

    /** Fills the mono capture straight from a block, for blocks the engine does not process. */
    void writeMonoCapture (const float* const* channels, int numChannels, int numSamples);

    const float* getCapture() const noexcept { return capture.getReadPointer (0); }

private:
    dsp::EqEngine& engine;
    OversamplerBank& oversamplers;
    juce::AudioBuffer<float> capture, oversampledCapture;
};
} // namespace kelto
