#pragma once

#include "DelayRing.h"

namespace kelto::dsp
{
/** A two-channel delay of host samples by a whole number of samples. A change of delay takes
    effect at once. */
class DelayLine
{
public:
    static constexpr int kMaxChannels = DelayRing::kMaxChannels;

    /** Resizes and clears every channel (message thread). */
    void setSize (int samplesPerChannel);

    /** Zeroes the ring and rewinds the write position; skipped when nothing was written since. */
    void clear() noexcept;

    int getSize() const noexcept { return ring.getSize(); }

    /** Writes numSamples of each input channel and reads them back delayed by delay samples
        (clamped to 0 .. size − 1). input and output may be the same buffers. */
    void process (const float* const* input, float* const* output, int numChannels, int numSamples,
                  int delay) noexcept;

    /** Only the writing half of process: the block goes into the ring, so that later blocks can be read
        back delayed, while nothing of it is needed delayed now. */
    void write (const float* const* input, int numChannels, int numSamples) noexcept;

private:
    void copyThroughRing (const float* const* input, float* const* output, int numChannels, int numSamples,
                          int delay) noexcept;
    void delaySampleBySample (const float* const* input, float* const* output, int numChannels, int numSamples,
                              int delay) noexcept;

    DelayRing ring;
    bool isClear = true;
};
} // namespace kelto::dsp
