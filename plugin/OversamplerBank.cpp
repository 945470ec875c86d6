#include "OversamplerBank.h"

#include <juce_dsp/juce_dsp.h>

namespace kelto
{
namespace
{
std::vector<float> halfBandLowpass (float transitionWidth, float stopbandDb)
{
    const auto design = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth,
                                                                                                   stopbandDb);
    const auto* taps = design->getRawCoefficients();
    return { taps, taps + design->getFilterOrder() + 1 };
}

// Stage k: transition width up 0.10 (0.05 for the first stage), stopband up −90 + 10k dB, transition
// width down 0.12 (0.06 first), stopband down −75 + 10k dB: the maximum-quality equiripple stages of
// JUCE's own oversampler, designed by JUCE and run by the engine's own polyphase stages.
std::vector<dsp::HalfBandDesign> stageDesigns (int numStages)
{
    std::vector<dsp::HalfBandDesign> designs;
    for (int k = 0; k < numStages; ++k)
    {
        const float firstStageScale = k == 0 ? 0.5f : 1.0f;
        designs.push_back ({ halfBandLowpass (0.10f * firstStageScale, -90.0f + 10.0f * static_cast<float> (k)),
                             halfBandLowpass (0.12f * firstStageScale, -75.0f + 10.0f * static_cast<float> (k)) });
    }
    return designs;
}
} // namespace

OversamplerBank::OversamplerBank()
{
    for (int index = 1; index < kNumFactors; ++index)
    {
        const auto designs = stageDesigns (index);
        for (auto* set : { &mainSignal, &sidechainSignal, &sourceSignal })
        {
            [[maybe_unused]] const bool taken = (*set)[slotOf (index)].setDesigns (designs);
            jassert (taken);
        }
    }
}

void OversamplerBank::prepare (int maxBlock)
{
    for (auto* set : { &mainSignal, &sidechainSignal, &sourceSignal })
        for (auto& oversampler : *set)
            oversampler.prepare (maxBlock);
}

void OversamplerBank::reset() noexcept
{
    for (auto* set : { &mainSignal, &sidechainSignal, &sourceSignal })
        for (auto& oversampler : *set)
            oversampler.reset();
}

int OversamplerBank::mainLatency (int index) const noexcept
{
    return index > 0 ? mainSignal[slotOf (index)].getLatency() : 0;
}
} // namespace kelto
