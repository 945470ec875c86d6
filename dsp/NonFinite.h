#pragma once

#include <cstdint>
#include <cstring>

namespace kelto::dsp
{
/** True when any of the samples is a NaN or an infinity. Reads the exponent bits with integer
    arithmetic that the compiler turns into vector instructions, where summing the samples would go one
    at a time: adding one to an exponent of all ones carries into the sign bit, and only then. */
inline bool containsNonFinite (const float* const* channels, int numChannels, int numSamples) noexcept
{
    std::uint32_t carries = 0;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* samples = channels[c];
        for (int i = 0; i < numSamples; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            carries |= (bits & 0x7f800000u) + 0x00800000u;
        }
    }
    return (carries & 0x80000000u) != 0;
}
} // namespace kelto::dsp
