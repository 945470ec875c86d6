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

    ring.advance (numSamples);
    isClear = false;
}
} // namespace kelto::dsp
