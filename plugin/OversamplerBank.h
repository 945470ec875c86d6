#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

namespace kelto
{
/** The nine oversamplers of the audio path: for ×1, ×2 and ×4 one each for the main signal
    (2 channels), the sidechain (2 channels) and the Make Room source (1 channel). All use
    half-band equiripple FIR stages at maximum quality without integer latency. */
class OversamplerBank
{
public:
    static constexpr int kNumFactors = 3;

    OversamplerBank();

    /** Sizes every oversampler for blocks of up to maxBlock host samples (message thread). */
    void prepare (int maxBlock);
    void reset() noexcept;

    juce::dsp::Oversampling<float>& main (int index) noexcept { return *mainSignal[static_cast<size_t> (index)]; }
    juce::dsp::Oversampling<float>& sidechain (int index) noexcept { return *sidechainSignal[static_cast<size_t> (index)]; }
    juce::dsp::Oversampling<float>& source (int index) noexcept { return *sourceSignal[static_cast<size_t> (index)]; }

    /** The main oversampler's latency at factor index 0..2, in host samples (0 at index 0). */
    float mainLatency (int index) const noexcept;

private:
    using Oversamplers = std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, kNumFactors>;

    Oversamplers mainSignal, sidechainSignal, sourceSignal;
};
} // namespace kelto
