#pragma once

#include "dsp/Oversampler.h"

#include <array>

namespace kelto
{
/** The oversamplers of the audio path: for ×2 and ×4 one each for the main signal (2 channels), the
    sidechain (2 channels) and the Make Room source (1 channel), all with the same half-band equiripple
    stages: up with transition widths 0.05 then 0.10 and stopbands of −90 then −80 dB, down with 0.06
    then 0.12 and −75 then −65 dB. ×1 needs none. */
class OversamplerBank
{
public:
    static constexpr int kNumFactors = 3;

    OversamplerBank();

    /** Sizes every oversampler for blocks of up to maxBlock host samples (message thread). */
    void prepare (int maxBlock);
    void reset() noexcept;

    /** Factor index 1 (×2) or 2 (×4). */
    dsp::Oversampler& main (int index) noexcept { return mainSignal[slotOf (index)]; }
    dsp::Oversampler& sidechain (int index) noexcept { return sidechainSignal[slotOf (index)]; }
    dsp::Oversampler& source (int index) noexcept { return sourceSignal[slotOf (index)]; }

    /** The way up and down at factor index 0..2, in host samples (0 at index 0): a whole number. */
    int mainLatency (int index) const noexcept;

private:
    static constexpr std::size_t slotOf (int index) noexcept { return index > 1 ? 1 : 0; }

    using Oversamplers = std::array<dsp::Oversampler, kNumFactors - 1>;
    Oversamplers mainSignal, sidechainSignal, sourceSignal;
};
} // namespace kelto
