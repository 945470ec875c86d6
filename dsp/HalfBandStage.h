#pragma once

#include <vector>

namespace kelto::dsp
{
/** The impulse responses of one 2× step: a linear-phase half-band lowpass for the way up (zero-stuffed, so
    applied with gain 2) and one for the way down. Each is 4m + 3 taps long, symmetric, zero at every other
    tap but the centre, which is 0.5: the shape an equiripple half-band design has. */
struct HalfBandDesign
{
    std::vector<float> up;
    std::vector<float> down;

    /** Whether both responses have that shape. */
    bool isValid() const noexcept;
};

/** One 2× step of an oversampler, per channel, in polyphase form: of each response only the nonzero taps,
    each symmetric pair added before it is multiplied, and the centre tap as a delay of the other phase.
    The arithmetic is that of the plain convolution tap by tap, in the same order and in single precision,
    so a stage gives what a direct convolution with the same taps gives, bit for bit; the speed comes from
    skipping the zero taps, never shifting the history, and working out eight outputs per step.

    setDesign and prepare run on the message thread; up, down and reset allocate nothing. */
class HalfBandStage
{
public:
    static constexpr int kMaxChannels = 2;

    /** Takes the design (false, and no change, when it is not a valid one). */
    bool setDesign (const HalfBandDesign& design);

    /** Sizes the histories for blocks of up to maxInputSamples at the lower rate. */
    void prepare (int maxInputSamples);

    /** Clears every history: the stage starts from silence. */
    void reset() noexcept;

    /** n samples of the channel at the lower rate into 2n samples at the higher rate. */
    void up (int channel, const float* input, int n, float* output) noexcept;

    /** 2n samples of the channel at the higher rate into n samples at the lower rate. */
    void down (int channel, const float* input, int n, float* output) noexcept;

    /** The delay of the way up and down together, in samples of the higher rate: half of each response's
        order. */
    double getLatency() const noexcept { return 0.5 * (upFilter.order + downFilter.order); }

private:
    /** A response as the loops use it: the taps of its symmetric pairs, oldest first, and its reach. */
    struct Filter
    {
        std::vector<float> pairTaps; // taps 0, 2, 4, ... 2m of the response
        int order = 0;               // 4m + 2
        int span = 0;                // 2m + 1: the distance between the members of the first pair
        float centre = 0.5f;
        void take (const std::vector<float>& taps);
    };

    struct Channel
    {
        std::vector<float> upHistory;   // span samples before the block, then the block, doubled
        std::vector<float> evenHistory; // the down input's even samples, span before the block
        std::vector<float> oddHistory;  // its odd samples, m + 1 before the block
    };

    Filter upFilter, downFilter;
    Channel channels[kMaxChannels];
    std::vector<float> scratch; // one block of the even phase's outputs
    int capacity = 0;
};
} // namespace kelto::dsp
