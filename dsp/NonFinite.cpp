#include "NonFinite.h"
#include "ProcessorFeatures.h"
#include "SimdPair.h"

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
KELTO_DSP_INLINE std::uint32_t exponentCarriesLoop (const float* samples, int numSamples) noexcept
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

std::uint32_t exponentCarriesPlain (const float* samples, int numSamples) noexcept
{
    return exponentCarriesLoop (samples, numSamples);
}

KELTO_DSP_AVX2 std::uint32_t exponentCarriesWide (const float* samples, int numSamples) noexcept
{
    return exponentCarriesLoop (samples, numSamples);
}

const auto exponentCarries = processorHasAvx2() ? exponentCarriesWide : exponentCarriesPlain;
} // namespace

bool containsNonFinite (const float* const* channels, int numChannels, int numSamples) noexcept
{
    std::uint32_t carries = 0;
    for (int c = 0; c < numChannels; ++c)
        carries |= exponentCarries (channels[c], numSamples);
    return (carries & 0x80000000u) != 0;
}
} // namespace kelto::dsp
