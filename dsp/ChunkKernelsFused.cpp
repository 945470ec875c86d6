#include "ChunkKernels.h"
#include "ProcessorFeatures.h"
#include "SectionPairs.h"
#include "SimdPair.h"

#include <algorithm>
#include <cmath>

#if KELTO_DSP_AVX_CLONES
#define KELTO_DSP_FUSED __attribute__ ((target ("avx,fma")))
#define KELTO_DSP_FUSED_INLINE inline __attribute__ ((always_inline, target ("avx,fma")))

namespace kelto::dsp
{
namespace
{
// The chunk kernels with fused multiply-adds: a section's step is five vector instructions instead of nine,
// and four sections run at once as a wavefront across two 256-bit registers. Each multiply-add rounds once
// where a multiply and an add round twice, so these results differ from the other sets' in the last bits;
// within this set every section computes each frame the same way however it is grouped.
using namespace simd;

constexpr int kB0 = SectionRuntime::kB0;
constexpr int kB1 = SectionRuntime::kB1;
constexpr int kB2 = SectionRuntime::kB2;
constexpr int kA1 = SectionRuntime::kA1;
constexpr int kA2 = SectionRuntime::kA2;
using Coefficients = double[SectionRuntime::kNumCoefficients][2];

/** A section's five coefficients, both channels in one register. */
struct PairTaps
{
    Pair b0, b1, b2, a1, a2;
};

KELTO_DSP_INLINE PairTaps pairTaps (const Coefficients& c) noexcept
{
    return { load (c[kB0]), load (c[kB1]), load (c[kB2]), load (c[kA1]), load (c[kA2]) };
}

/** Transposed direct form II: y = b0·x + z1, z1 = (b1·x + z2) − a1·y, z2 = b2·x − a2·y. */
KELTO_DSP_FUSED_INLINE Pair tick (Pair x, const PairTaps& c, Pair& z1, Pair& z2) noexcept
{
    const Pair y = _mm_fmadd_pd (c.b0, x, z1);
    z1 = _mm_fnmadd_pd (c.a1, y, _mm_fmadd_pd (c.b1, x, z2));
    z2 = _mm_fnmadd_pd (c.a2, y, _mm_mul_pd (c.b2, x));
    return y;
}

KELTO_DSP_FUSED_INLINE Quad tick (Quad x, const QuadTaps& c, Quad& z1, Quad& z2) noexcept
{
    const Quad y = _mm256_fmadd_pd (c.b0, x, z1);
    z1 = _mm256_fnmadd_pd (c.a1, y, _mm256_fmadd_pd (c.b1, x, z2));
    z2 = _mm256_fnmadd_pd (c.a2, y, _mm256_mul_pd (c.b2, x));
    return y;
}

/** One scalar lane of the same step. */
KELTO_DSP_FUSED_INLINE double tick (double x, const double* c, double& z1, double& z2) noexcept
{
    const double y = std::fma (c[kB0], x, z1);
    z1 = std::fma (-c[kA1], y, std::fma (c[kB1], x, z2));
    z2 = std::fma (-c[kA2], y, c[kB2] * x);
    return y;
}

/** A section whose coefficients do not move, both channels in one register. */
struct Single
{
    SectionRuntime& s;
    PairTaps c;
    Pair z1, z2;

    KELTO_DSP_FUSED_INLINE Pair operator() (Pair x) noexcept { return tick (x, c, z1, z2); }
    KELTO_DSP_INLINE void keep() noexcept { store (s.z1, z1), store (s.z2, z2); }
};

KELTO_DSP_INLINE Single single (SectionRuntime& s) noexcept
{
    return { s, pairTaps (s.current), load (s.z1), load (s.z2) };
}

KELTO_DSP_FUSED_INLINE void staticSingle (SectionRuntime& s, double* frames, int numFrames) noexcept
{
    Single section = single (s);
#pragma GCC unroll 4
    for (int i = 0; i < numFrames; ++i)
        store (frames + 2 * i, section (load (frames + 2 * i)));
    section.keep();
}

/** Two unramped sections A then B as a wavefront: at step i the low lanes run A on frame i while the high
    lanes run B on frame i - 1, A's output of the step before. */
KELTO_DSP_FUSED_INLINE void staticPair (SectionRuntime& a, SectionRuntime& b, double* frames, int numFrames) noexcept
{
    const QuadTaps c = tapsSideBySide (a, b);
    Single first = single (a);
    Pair fromA = first (load (frames));
    Quad z1 = combine (first.z1, load (b.z1));
    Quad z2 = combine (first.z2, load (b.z2));

#pragma GCC unroll 4
    for (int i = 1; i < numFrames; ++i)
    {
        const Quad y = tick (combine (load (frames + 2 * i), fromA), c, z1, z2);
        store (frames + 2 * (i - 1), highHalf (y));
        fromA = lowHalf (y);
    }

    store (a.z1, lowHalf (z1));
    store (a.z2, lowHalf (z2));
    Single last = single (b);
    last.z1 = highHalf (z1);
    last.z2 = highHalf (z2);
    store (frames + 2 * (numFrames - 1), last (fromA));
    last.keep();
}

/** Four unramped sections A, B, C, D as a wavefront over two registers, [A B] and [C D]: at step t, A runs
    frame t, B frame t - 1, C frame t - 2 and D frame t - 3, each on the output its predecessor made at the
    step before. Three frames fill the pipe and three empty it, one section at a time. */
KELTO_DSP_FUSED_INLINE void staticQuad (SectionRuntime* const* sections, double* frames, int numFrames) noexcept
{
    Single a = single (*sections[0]), b = single (*sections[1]), c = single (*sections[2]), d = single (*sections[3]);

    // Filling: A runs frames 0 to 2, B frames 0 and 1, C frame 0.
    const Pair a0 = a (load (frames)), a1 = a (load (frames + 2)), a2 = a (load (frames + 4));
    const Pair b0 = b (a0), b1 = b (a1);
    const Pair c0 = c (b0);

    const QuadTaps ab = tapsSideBySide (a.s, b.s);
    const QuadTaps cd = tapsSideBySide (c.s, d.s);
    Quad abZ1 = combine (a.z1, b.z1), abZ2 = combine (a.z2, b.z2);
    Quad cdZ1 = combine (c.z1, d.z1), cdZ2 = combine (c.z2, d.z2);
    Quad abOut = combine (a2, b1);  // A's frame t - 1, B's frame t - 2
    Quad cdOut = combine (c0, c0);  // C's frame t - 3 in the low half

#pragma GCC unroll 6
    for (int t = 3; t < numFrames; ++t)
    {
        const Quad abIn = combine (load (frames + 2 * t), lowHalf (abOut));
        const Quad cdIn = _mm256_permute2f128_pd (abOut, cdOut, 0x21);
        abOut = tick (abIn, ab, abZ1, abZ2);
        cdOut = tick (cdIn, cd, cdZ1, cdZ2);
        store (frames + 2 * (t - 3), highHalf (cdOut));
    }

    // Emptying: B runs the last frame, C the last two, D the last three.
    a.z1 = lowHalf (abZ1), a.z2 = lowHalf (abZ2), b.z1 = highHalf (abZ1), b.z2 = highHalf (abZ2);
    c.z1 = lowHalf (cdZ1), c.z2 = lowHalf (cdZ2), d.z1 = highHalf (cdZ1), d.z2 = highHalf (cdZ2);
    const int n = numFrames;
    const Pair bLast = b (lowHalf (abOut));
    const Pair cBeforeLast = c (highHalf (abOut));
    const Pair cLast = c (bLast);
    store (frames + 2 * (n - 3), d (lowHalf (cdOut)));
    store (frames + 2 * (n - 2), d (cBeforeLast));
    store (frames + 2 * (n - 1), d (cLast));
    a.keep(), b.keep(), c.keep(), d.keep();
}

/** Both lanes ramping in step: the coefficients move for counter - 1 samples, the sample on which the
    counter reaches zero already uses the exact target, and the rest of the block stays there. */
KELTO_DSP_FUSED_INLINE void rampingSection (SectionRuntime& s, double* frames, int numFrames) noexcept
{
    const int counter = s.rampCounter[0];
    const int rampFrames = std::min (counter - 1, numFrames);
    PairTaps c = pairTaps (s.current);
    const PairTaps step = pairTaps (s.increment);
    Pair z1 = load (s.z1), z2 = load (s.z2);

    int i = 0;
    for (; i < rampFrames; ++i)
    {
        c.b0 = add (c.b0, step.b0), c.b1 = add (c.b1, step.b1), c.b2 = add (c.b2, step.b2);
        c.a1 = add (c.a1, step.a1), c.a2 = add (c.a2, step.a2);
        store (frames + 2 * i, tick (load (frames + 2 * i), c, z1, z2));
    }
    if (counter <= numFrames)
    {
        c = pairTaps (s.target);
        for (; i < numFrames; ++i)
            store (frames + 2 * i, tick (load (frames + 2 * i), c, z1, z2));
    }

    store (s.current[kB0], c.b0), store (s.current[kB1], c.b1), store (s.current[kB2], c.b2);
    store (s.current[kA1], c.a1), store (s.current[kA2], c.a2);
    s.rampCounter[0] = s.rampCounter[1] = std::max (counter - numFrames, 0);
    store (s.z1, z1);
    store (s.z2, z2);
}

/** One lane, scalar, with the ramp handled sample by sample. */
KELTO_DSP_FUSED_INLINE void runLane (SectionRuntime& s, int lane, double* frames, int numFrames) noexcept
{
    double c[SectionRuntime::kNumCoefficients];
    for (int k = 0; k < SectionRuntime::kNumCoefficients; ++k)
        c[k] = s.current[k][lane];
    double z1 = s.z1[lane], z2 = s.z2[lane];
    int counter = s.rampCounter[lane];

    for (int i = 0; i < numFrames; ++i)
    {
        if (counter > 0)
        {
            const bool last = --counter == 0;
            for (int k = 0; k < SectionRuntime::kNumCoefficients; ++k)
                c[k] = last ? s.target[k][lane] : c[k] + s.increment[k][lane];
        }
        double& sample = frames[2 * i + lane];
        sample = tick (sample, c, z1, z2);
    }

    for (int k = 0; k < SectionRuntime::kNumCoefficients; ++k)
        s.current[k][lane] = c[k];
    s.z1[lane] = z1;
    s.z2[lane] = z2;
    s.rampCounter[lane] = counter;
}

KELTO_DSP_FUSED void applyStereo (SectionRuntime* const* sections, int numSections, double* frames,
                                  int numFrames) noexcept
{
    int i = 0;
    while (i < numSections)
    {
        SectionRuntime& first = *sections[i];
        if (first.isStatic())
        {
            int run = 1;
            while (run < 4 && i + run < numSections && sections[i + run]->isStatic())
                ++run;
            if (run == 4 && numFrames >= 4)
                staticQuad (sections + i, frames, numFrames);
            else if (run >= 2)
                staticPair (first, *sections[i + 1], frames, numFrames), run = 2;
            else
                staticSingle (first, frames, numFrames);
            i += run;
            continue;
        }

        if (first.rampCounter[0] == first.rampCounter[1])
        {
            rampingSection (first, frames, numFrames);
        }
        else
        {
            runLane (first, 0, frames, numFrames);
            runLane (first, 1, frames, numFrames);
        }
        ++i;
    }
}

KELTO_DSP_FUSED void applyLane (SectionRuntime* const* sections, int numSections, int lane, double* frames,
                                int numFrames) noexcept
{
    for (int k = 0; k < numSections; ++k)
        runLane (*sections[k], lane, frames, numFrames);
}

KELTO_DSP_FUSED double stereoPeakThrough (SectionRuntime& s, const double* frames, int numFrames) noexcept
{
    Single section = single (s);
    Pair peak = zeroPair();
#pragma GCC unroll 4
    for (int i = 0; i < numFrames; ++i)
        peak = maxMagnitude (peak, section (load (frames + 2 * i)));
    section.keep();
    return largerLane (peak);
}

/** Two detectors of two bands on the same frames: the frame goes into both halves, and each half keeps its
    own section's state and peak. */
KELTO_DSP_FUSED void stereoPeakThroughPair (SectionRuntime& a, SectionRuntime& b, const double* frames,
                                            int numFrames, double* peaks) noexcept
{
    const QuadTaps c = tapsSideBySide (a, b);
    Quad z1 = combine (load (a.z1), load (b.z1));
    Quad z2 = combine (load (a.z2), load (b.z2));
    Quad peak = _mm256_setzero_pd();
    const Quad signBit = _mm256_set1_pd (-0.0);

#pragma GCC unroll 4
    for (int i = 0; i < numFrames; ++i)
    {
        const Quad y = tick (_mm256_broadcast_pd (reinterpret_cast<const __m128d*> (frames + 2 * i)), c, z1, z2);
        peak = _mm256_max_pd (peak, _mm256_andnot_pd (signBit, y));
    }

    keepStatesSideBySide (a, b, z1, z2);
    keepPeaksSideBySide (peak, peaks);
}

} // namespace

const ChunkKernels* fusedChunkKernels() noexcept
{
    static constexpr ChunkKernels kernels { applyStereo, applyLane, stereoPeakThrough, stereoPeakThroughPair,
                                            "fma" };
    static const bool available = processorHasAvxAndFma();
    return available ? &kernels : nullptr;
}
} // namespace kelto::dsp

#else
namespace kelto::dsp
{
const ChunkKernels* fusedChunkKernels() noexcept
{
    return nullptr;
}
} // namespace kelto::dsp
#endif
