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

void DelayRing::advance (int numSamples) noexcept
{
    writePosition = static_cast<int> ((static_cast<long long> (writePosition) + numSamples) % size);
}
} // namespace kelto::dsp
