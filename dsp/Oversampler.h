#pragma once

#include "HalfBandStage.h"

#include <vector>

namespace kelto::dsp
{
/** 2× or 4× oversampling of up to two channels by one or two half-band stages, with a delay that makes the
    whole way up and down a whole number of host samples: the stages' own delays add up to a fraction
    (4× by 0.5), and the rest of a host sample is added at the highest rate, where it is a whole number of
    samples. Everything the engine hears goes through the same stages and delay, so the main signal, the
    sidechain and the Make Room source stay in line with each other.

    setDesigns and prepare run on the message thread; up, down and reset allocate nothing. */
class Oversampler
{
public:
    static constexpr int kMaxChannels = HalfBandStage::kMaxChannels;
    static constexpr int kMaxStages = 2;

    /** One design per stage, the one next to the host rate first; false (and no change) for none, more than
        two or an invalid one. */
    bool setDesigns (const std::vector<HalfBandDesign>& designs);

    /** Sizes every buffer for blocks of up to maxBlock host samples. */
    void prepare (int maxBlock);

    /** Back to silence. */
    void reset() noexcept;

    int getFactor() const noexcept { return 1 << numStages; }

    /** The delay of the way up and down together, in host samples: a whole number. */
    int getLatency() const noexcept { return latency; }

    /** n host samples of each channel up to getFactor() · n samples, in buffers of the oversampler's own
        (the pointers stay valid until the next call), where the caller may process them in place. */
    float* const* up (const float* const* input, int numChannels, int n) noexcept;

    /** The buffers of the last up, as the caller left them, down into n host samples of each channel. */
    void down (float* const* output, int numChannels, int n) noexcept;

private:
    struct Channel
    {
        std::vector<float> middle; // between the stages, at twice the host rate
        std::vector<float> top;    // at the highest rate: the alignment delay's samples, then the block
        int tailStart = 0;         // where the samples the last block left out begin
    };

    HalfBandStage stages[kMaxStages];
    int numStages = 0;
    int alignment = 0; // samples at the highest rate
    int latency = 0;
    int capacity = 0;
    Channel channels[kMaxChannels];
    float* topBlocks[kMaxChannels] {};
};
} // namespace kelto::dsp
