#include "DelayLine.h"

#include <algorithm>

namespace kelto::dsp
{
void DelayLine::setSize (int samplesPerChannel)
{
    ring.setSize (samplesPerChannel);
    isClear = true;
}

void DelayLine::clear() noexcept
{
    if (!isClear)
        ring.clear();
    isClear = true;
}

void DelayLine::process (const float* const* input, float* const* output, int numChannels, int numSamples,
                         int delay) noexcept
{
    numChannels = std::clamp (numChannels, 0, kMaxChannels);
    if (numChannels == 0 || numSamples <= 0)
        return;

    const int size = ring.getSize();
    delay = std::clamp (delay, 0, size - 1);

    if (numSamples + delay <= size)
        copyThroughRing (input, output, numChannels, numSamples, delay);
    else
        delaySampleBySample (input, output, numChannels, numSamples, delay);

    ring.advance (numSamples);
    isClear = false;
}

void DelayLine::write (const float* const* input, int numChannels, int numSamples) noexcept
{
    numChannels = std::clamp (numChannels, 0, kMaxChannels);
    if (numChannels == 0 || numSamples <= 0)
        return;

    // Of a block longer than the ring only its last ring's worth stays.
    const int size = ring.getSize();
    const int skipped = std::max (numSamples - size, 0);
    ring.advance (skipped);
    for (int c = 0; c < numChannels; ++c)
        ring.write (c, input[c] + skipped, numSamples - skipped);
    ring.advance (numSamples - skipped);
    isClear = false;
}

// While the block and the delayed stretch before it fit in the ring together, writing the whole block
// first and then reading it back gives what writing and reading sample by sample gives, also in place:
// two copies per channel, whatever the delay, and none for the output of a zero delay in place.
void DelayLine::copyThroughRing (const float* const* input, float* const* output, int numChannels,
                                 int numSamples, int delay) noexcept
{
    const int read = ring.before (ring.getWritePosition(), delay);
    for (int c = 0; c < numChannels; ++c)
    {
        ring.write (c, input[c], numSamples);
        if (delay > 0 || output[c] != input[c])
            ring.read (c, read, output[c], numSamples);
    }
}

// A block longer than the ring (less the delay) overwrites samples it still has to read.
void DelayLine::delaySampleBySample (const float* const* input, float* const* output, int numChannels,
                                     int numSamples, int delay) noexcept
{
    const int size = ring.getSize();
    for (int c = 0; c < numChannels; ++c)
    {
        float* data = ring.channel (c);
        int write = ring.getWritePosition();
        int read = ring.before (write, delay);

        for (int i = 0; i < numSamples; ++i)
        {
            data[write] = input[c][i];
            output[c][i] = data[read];
            if (++write == size)
                write = 0;
            if (++read == size)
                read = 0;
        }
    }
}
} // namespace kelto::dsp
