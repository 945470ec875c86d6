/*
 * Audio passes through a ring written at one position and read back delay samples behind it.
 * process copies whole blocks while the delay is settled and blends two read positions per sample
 * while a change fades in; write only feeds the ring. Both finish by moving the shared position
 * past the block, so a block given to neither leaves a gap in the recorded past.
 */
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

    // Only the last size samples survive a longer block.
    const int size = ring.getSize();
    const int skipped = std::max (0, numSamples - size);
    // On a ring of 1000, a block of 1500 advances 500 here and 1000 at the end, so the position
    // still moves by the full block length.
    if (skipped > 0)
        ring.advance (skipped);
    for (int c = 0; c < numChannels; ++c)
        ring.write (c, channels[c] + skipped, numSamples - skipped);

    ring.advance (numSamples - skipped);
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

    // With a ring of 1024 and a delay of 800, writing a block of 300 first would overwrite 76
    // samples the delayed read still needs.
    if (crossfade >= 1.0f && numSamples + delay <= size)
        delaySteadily (channels, numChannels, numSamples);
    else
        crossfadeSampleBySample (channels, numChannels, numSamples);

    ring.advance (numSamples);
}

// With the crossfade over, the block is written whole and read back delayed: the same samples as
// sample by sample, as long as the block and the delayed stretch fit in the ring together.
void MirrorDelayLine::delaySteadily (float* const* channels, int numChannels, int numSamples) noexcept
{
    const int read = ring.before (ring.getWritePosition(), delay);
    for (int c = 0; c < numChannels; ++c)
    {
        // The write comes first because a delay shorter than the block reads back samples of this
        // same block.
        ring.write (c, channels[c], numSamples);
        if (delay > 0)
            ring.read (c, read, channels[c], numSamples);
    }
}

void MirrorDelayLine::crossfadeSampleBySample (float* const* channels, int numChannels, int numSamples) noexcept
{
    const int size = ring.getSize();
    float fadeAtEnd = crossfade;

    for (int c = 0; c < numChannels; ++c)
    {
        float* data = ring.channel (c);
        float* samples = channels[c];
        int position = ring.getWritePosition();
        // Each channel starts from the same position and fade; the members change only after the
        // last channel, which keeps the channels in step.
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
}
} // namespace kelto::dsp
