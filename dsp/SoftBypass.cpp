/*
 * One mix value, shared by all channels and carried from block to block, moves linearly between
 * processed (0) and dry (1).
 */
#include "SoftBypass.h"

#include <algorithm>

namespace kelto::dsp
{
void SoftBypass::prepare (double sampleRate, bool bypassed) noexcept
{
    mix = target (bypassed);
    step = 1.0f / static_cast<float> (std::max (64, static_cast<int> (0.02 * sampleRate)));
}

void SoftBypass::apply (float* const* processed, const float* const* dry, int numChannels, int numSamples,
                        bool bypassed) noexcept
{
    const float goal = target (bypassed);
    float current = mix;

    for (int i = 0; i < numSamples; ++i)
    {
        // Clamping to the goal makes the mix land exactly on 0 or 1, which isFullyBypassed and
        // needsMixing compare against.
        current = current < goal ? std::min (goal, current + step) : std::max (goal, current - step);

        for (int c = 0; c < numChannels; ++c)
            processed[c][i] = dry[c][i] * current + processed[c][i] * (1.0f - current);
    }

    mix = current;
}
} // namespace kelto::dsp
