#pragma once

#include <vector>

namespace kelto::dsp
{
/** A two-channel ring that delays host samples by a whole number of samples. Sized on the message
    thread by setSize; process never allocates. A change of delay takes effect at once. */
class DelayLine
{
public:
    static constexpr int kMaxChannels = 2;

    /** Resizes every channel to samplesPerChannel (at least 1) and clears it. */
    void setSize (int samplesPerChannel);

    /** Zeroes the ring and rewinds the write position; skipped when nothing was written since. */
    void clear() noexcept;

    int getSize() const noexcept { return size; }

    /** Writes numSamples of each input channel and reads them back delayed by delay samples
        (clamped to 0 .. size − 1). input and output may be the same buffers. */
    void process (const float* const* input, float* const* output, int numChannels, int numSamples,
                  int delay) noexcept;

private:
    std::vector<float> ring[kMaxChannels];
    int size = 1;
    int writePosition = 0;
    bool isClear = true;
};
} // namespace kelto::dsp
