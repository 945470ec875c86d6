#include "MirrorDelayLine.h"

#include <algorithm>

namespace kelto::dsp
{
void MirrorDelayLine::setSize (int samplesPerChannel)
{
    size = std::max (1, samplesPerChannel);
    for (auto& channel : ring)
        channel.assign (static_cast<size_t> (size), 0.0f);

    writePosition = 0;
    delay = previousDelay = 0;
    crossfade = 1.0f;
}

void MirrorDelayLine::clear() noexcept
{
    for (auto& channel : ring)
        std::fill (channel.begin(), channel.end(), 0.0f);

    writePosition = 0;
    delay = previousDelay = 0;
    crossfade = 1.0f;
}

void MirrorDelayLine::advance (int numSamples) noexcept
{
    writePosition = static_cast<int> ((static_cast<long long> (writePosition) + numSamples) % size);
}

void MirrorDelayLine::write (const float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = std::clamp (numChannels, 0, kMaxChannels);
    if (numSamples <= 0)
        return;

    for (int c = 0; c < numChannels; ++c)
    {
        float* data = ring[c].data();
        int position = writePosition;
        for (int i = 0; i < numSamples; ++i)
        {
            data[position] = channels[c][i];
            if (++position == size)
                position = 0;
        }
    }

    advance (numSamples);
}

void MirrorDelayLine::process (float* const* channels, int numChannels, int numSamples, int newDelay) noexcept
{
    numChannels = std::clamp (numChannels, 0, kMaxChannels);
    if (numSamples <= 0)
        return;

    newDelay = std::clamp (newDelay, 0, size - 1);
    if (newDelay != delay)
    {
        previousDelay = delay;
        delay = newDelay;
        crossfade = 0.0f;
    }

    const auto wrap = [this] (int position) { return position < 0 ? position + size : position; };
    float fadeAtEnd = crossfade;

    for (int c = 0; c < numChannels; ++c)
    {
        float* data = ring[c].data();
        float* samples = channels[c];
        int position = writePosition;
        float fade = crossfade;

        for (int i = 0; i < numSamples; ++i)
        {
            data[position] = samples[i];
            const float current = data[wrap (position - delay)];

            if (fade < 1.0f)
            {
                const float previous = data[wrap (position - previousDelay)];
                samples[i] = previous + (current - previous) * fade;
                fade = std::min (1.0f, fade + crossfadeStep);
            }
            else
            {
                samples[i] = current;
            }

            if (++position == size)
                position = 0;
        }

        fadeAtEnd = fade;
    }

    crossfade = fadeAtEnd;
    advance (numSamples);
}
} // namespace kelto::dsp
