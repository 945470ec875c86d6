#pragma once

#include <cstdint>
#include <cstring>

namespace kelto::dsp
{
/** True when any of the samples is a NaN or an infinity. Reads the exponent bits, a test the compiler
    turns into vector instructions, where summing the samples would go one at a time. */
inline bool containsNonFinite (const float* const* channels, int numChannels, int numSamples) noexcept
{
    std::uint32_t found = 0;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* samples = channels[c];
        for (int i = 0; i < numSamples; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            found |= (bits & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
        }
    }
    return found != 0;
}
} // namespace kelto::dsp
