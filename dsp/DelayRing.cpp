/*
 * Splits each block where the ring ends, for channels that share one write position, so every
 * channel is written before a single advance.
 */
#include "DelayRing.h"

#include <algorithm>

namespace kelto::dsp
{
void DelayRing::setSize (int samplesPerChannel)
{
    size = std::max (1, samplesPerChannel);
    for (auto& samples : ring)
        samples.assign (static_cast<size_t> (size), 0.0f);
    writePosition = 0;
}

void DelayRing::clear() noexcept
{
    for (auto& samples : ring)
        std::fill (samples.begin(), samples.end(), 0.0f);
    writePosition = 0;
}

void DelayRing::write (int channel, const float* samples, int numSamples) noexcept
{
    float* data = ring[channel].data();
    // With size 10, position 8 and 5 samples, 2 go to the end and 3 to the start.
    const int first = std::min (numSamples, size - writePosition);
    std::copy (samples, samples + first, data + writePosition);
    std::copy (samples + first, samples + numSamples, data);
}

void DelayRing::read (int channel, int position, float* samples, int numSamples) const noexcept
{
    const float* data = ring[channel].data();
    const int first = std::min (numSamples, size - position);
    std::copy (data + position, data + position + first, samples);
    std::copy (data, data + numSamples - first, samples + first);
}

void DelayRing::advance (int numSamples) noexcept
{
    // The sum is formed in 64 bits so that it cannot overflow int before the modulo wraps it.
    writePosition = static_cast<int> ((static_cast<long long> (writePosition) + numSamples) % size);
}
} // namespace kelto::dsp
