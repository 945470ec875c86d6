#include "MirrorDelayLine.h"

#include <algorithm>

namespace kelto::dsp
{
void MirrorDelayLine::setSize (int samplesPerChannel)
{
    ring.setSize (samplesPerChannel);
    delay = previousDelay = 0;
    crossfade = 1.0f;
}

void MirrorDelayLine::clear() noexcept
{
    ring.clear();
    delay = previousDelay = 0;
    crossfade = 1.0f;
}

void MirrorDelayLine::write (const float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = std::clamp (numChannels, 0, kMaxChannels);
    if (numSamples <= 0)
        return;

    const int size = ring.getSize();
    for (int c = 0; c < numChannels; ++c)
    {
        float* data = ring.channel (c);
        int position = ring.getWritePosition();
        for (int i = 0; i < numSamples; ++i)
        {
            data[position] = channels[c][i];
            if (++position == size)
                position = 0;
        }
    }

    ring.advance (numSamples);
}

void MirrorDelayLine::process (float* const* channels, int numChannels, int numSamples, int newDelay) noexcept
{
    numChannels = std::clamp (numChannels, 0, kMaxChannels);
    if (numSamples <= 0)
        return;

    const int size = ring.getSize();
    newDelay = std::clamp (newDelay, 0, size - 1);
    if (newDelay != delay)
    {
        previousDelay = delay;
        delay = newDelay;
        crossfade = 0.0f;
    }

    float fadeAtEnd = crossfade;

    for (int c = 0; c < numChannels; ++c)
    {
        float* data = ring.channel (c);
        float* samples = channels[c];
        int position = ring.getWritePosition();
        float fade = crossfade;

        for (int i = 0; i < numSamples; ++i)
        {
            data[position] = samples[i];
            const float current = data[ring.before (position, delay)];

            if (fade < 1.0f)
            {
                const float previous = data[ring.before (position, previousDelay)];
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
    ring.advance (numSamples);
}
} // namespace kelto::dsp
