#include "DelayLine.h"

#include <algorithm>

namespace kelto::dsp
{
void DelayLine::setSize (int samplesPerChannel)
{
    size = std::max (1, samplesPerChannel);
    for (auto& channel : ring)
        channel.assign (static_cast<size_t> (size), 0.0f);

    writePosition = 0;
    isClear = true;
}

void DelayLine::clear() noexcept
{
    if (!isClear)
        for (auto& channel : ring)
            std::fill (channel.begin(), channel.end(), 0.0f);

    writePosition = 0;
    isClear = true;
}

void DelayLine::process (const float* const* input, float* const* output, int numChannels, int numSamples,
                         int delay) noexcept
{
    numChannels = std::clamp (numChannels, 0, kMaxChannels);
    if (numChannels == 0 || numSamples <= 0)
        return;

    delay = std::clamp (delay, 0, size - 1);

    for (int c = 0; c < numChannels; ++c)
    {
        float* data = ring[c].data();
        int write = writePosition;
        int read = write - delay;
        if (read < 0)
            read += size;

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

    writePosition = static_cast<int> ((static_cast<long long> (writePosition) + numSamples) % size);
    isClear = false;
}
} // namespace kelto::dsp
