#pragma once

// Two sections side by side in 256-bit registers, as the wider kernel sets hold them: each coefficient
// with the low lanes for section a and the high lanes for section b, and their states kept back into
// each section. Inlined into each kernel set.

#include "SectionRuntime.h"
#include "SimdPair.h"

#if KELTO_DSP_AVX_CLONES
namespace kelto::dsp::simd
{
struct QuadTaps
{
    Quad b0, b1, b2, a1, a2;
};

KELTO_DSP_AVX_INLINE Quad tapSideBySide (const SectionRuntime& a, const SectionRuntime& b, int k) noexcept
{
    return combine (load (a.current[k]), load (b.current[k]));
}

/** Both sections' current coefficients, a's in the low lanes and b's in the high ones. */
KELTO_DSP_AVX_INLINE QuadTaps tapsSideBySide (const SectionRuntime& a, const SectionRuntime& b) noexcept
{
    return { tapSideBySide (a, b, SectionRuntime::kB0), tapSideBySide (a, b, SectionRuntime::kB1),
             tapSideBySide (a, b, SectionRuntime::kB2), tapSideBySide (a, b, SectionRuntime::kA1),
             tapSideBySide (a, b, SectionRuntime::kA2) };
}

/** The two sections' states back from the registers that ran them side by side. */
KELTO_DSP_AVX_INLINE void keepStatesSideBySide (SectionRuntime& a, SectionRuntime& b, Quad z1, Quad z2) noexcept
{
    store (a.z1, lowHalf (z1));
    store (a.z2, lowHalf (z2));
    store (b.z1, highHalf (z1));
    store (b.z2, highHalf (z2));
}

/** Each section's larger lane of the peaks they reached side by side. */
KELTO_DSP_AVX_INLINE void keepPeaksSideBySide (Quad peak, double* peaks) noexcept
{
    peaks[0] = largerLane (lowHalf (peak));
    peaks[1] = largerLane (highHalf (peak));
}
} // namespace kelto::dsp::simd
#endif
