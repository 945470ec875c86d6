#pragma once

#include <vector>

namespace kelto::dsp
{
/** The storage under the delay lines: two channels of samples and one write position. Sized on
    the message thread; every other call is real-time safe. */
class DelayRing
{
public:
    static constexpr int kMaxChannels = 2;

    /** Resizes every channel to samplesPerChannel (at least 1), zeroed, write position 0. */
    void setSize (int samplesPerChannel);

    /** Zeroes every channel and rewinds the write position. */
    void clear() noexcept;

    int getSize() const noexcept { return size; }
    int getWritePosition() const noexcept { return writePosition; }
    float* channel (int index) noexcept { return ring[index].data(); }

    /** The ring index delay samples before position (delay in 0 .. size − 1). */
    int before (int position, int delay) const noexcept
    {
        const int index = position - delay;
        return index < 0 ? index + size : index;
    }

    /** Copies a block into the channel from the write position on, wrapping at the end; numSamples is at
        most the size. The write position itself stays until advance. */
    void write (int channel, const float* samples, int numSamples) noexcept;

    /** Copies numSamples (at most the size) out of the channel from position on, wrapping at the end. */
    void read (int channel, int position, float* samples, int numSamples) const noexcept;

    /** Moves the write position on by a block. */
    void advance (int numSamples) noexcept;

private:
    std::vector<float> ring[kMaxChannels];
    int size = 1;
    int writePosition = 0;
};
} // namespace kelto::dsp
