#include "OversamplerBank.h"

namespace kelto
{
namespace
{
using Oversampling = juce::dsp::Oversampling<float>;

// Stage k: transition width up 0.10 (0.05 for the first stage), stopband up −90 + 10k dB,
// transition width down 0.12 (0.06 first), stopband down −75 + 10k dB: what JUCE's own
// maximum-quality constructor builds, spelled out so every oversampler is assembled the same way.
std::unique_ptr<Oversampling> makeOversampler (int numChannels, int factorIndex)
{
    if (factorIndex == 0)
        return std::make_unique<Oversampling> (static_cast<size_t> (numChannels), 0,
                                               Oversampling::filterHalfBandFIREquiripple, true, false);

    auto oversampler = std::make_unique<Oversampling> (static_cast<size_t> (numChannels));
    for (int k = 0; k < factorIndex; ++k)
    {
        const float firstStageScale = k == 0 ? 0.5f : 1.0f;
        oversampler->addOversamplingStage (Oversampling::filterHalfBandFIREquiripple, 0.10f * firstStageScale,
                                           -90.0f + 10.0f * static_cast<float> (k), 0.12f * firstStageScale,
                                           -75.0f + 10.0f * static_cast<float> (k));
    }
    return oversampler;
}
} // namespace

OversamplerBank::OversamplerBank()
{
    for (int index = 0; index < kNumFactors; ++index)
    {
        const auto i = static_cast<size_t> (index);
        mainSignal[i] = makeOversampler (2, index);
        sidechainSignal[i] = makeOversampler (2, index);
        sourceSignal[i] = makeOversampler (1, index);
    }
}

void OversamplerBank::prepare (int maxBlock)
{
    for (auto* set : { &mainSignal, &sidechainSignal, &sourceSignal })
        for (auto& oversampler : *set)
            oversampler->initProcessing (static_cast<size_t> (maxBlock));
}

void OversamplerBank::reset() noexcept
{
    for (auto* set : { &mainSignal, &sidechainSignal, &sourceSignal })
        for (auto& oversampler : *set)
            oversampler->reset();
}

float OversamplerBank::mainLatency (int index) const noexcept
{
    return index > 0 ? mainSignal[static_cast<size_t> (index)]->getLatencyInSamples() : 0.0f;
}
} // namespace kelto
