#include "NonFinite.h"

#include <cstdint>
#include <cstring>

namespace kelto::dsp
{
namespace
{
// Reads the exponent bits with integer arithmetic that the compiler turns into vector instructions, where
// summing the samples would go one at a time: adding one to an exponent of all ones carries into the sign
// bit, and only then. Every block's output goes through here, so the loop is compiled for 256-bit
// registers as well.
#if defined(__GNUC__) && defined(__x86_64__)
__attribute__ ((target_clones ("avx2", "default")))
#endif
std::uint32_t exponentCarries (const float* samples, int numSamples) noexcept
{
    std::uint32_t carries = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        carries |= (bits & 0x7f800000u) + 0x00800000u;
    }
    return carries;
}
} // namespace

bool containsNonFinite (const float* const* channels, int numChannels, int numSamples) noexcept
{
    std::uint32_t carries = 0;
    for (int c = 0; c < numChannels; ++c)
        carries |= exponentCarries (channels[c], numSamples);
    return (carries & 0x80000000u) != 0;
}
} // namespace kelto::dsp
