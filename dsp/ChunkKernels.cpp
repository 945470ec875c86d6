#include "ChunkKernels.h"
#include "ProcessorFeatures.h"
#include "SectionPairs.h"
#include "SimdPair.h"

#include <algorithm>
#include <cmath>

namespace kelto::dsp
{
namespace
{
constexpr int kB0 = SectionRuntime::kB0;
constexpr int kB1 = SectionRuntime::kB1;
constexpr int kB2 = SectionRuntime::kB2;
constexpr int kA1 = SectionRuntime::kA1;
constexpr int kA2 = SectionRuntime::kA2;
using Coefficients = double[SectionRuntime::kNumCoefficients][2];

using namespace simd;

// Everything below is inlined into each kernel set, so that each set gets its own instruction encoding.

constexpr int kMaxFusedSections = 4;

/** The number of frames before the ramp's last step, and whether that step falls within this block. */
struct RampSplit
{
    int rampFrames;
    bool landsInBlock;

    // With a counter of 5 and 16 frames, 4 frames step and the fifth lands on the target. With 20,
    // all 16 frames step and nothing lands. With 17, all 16 step as well, and the landing falls on
    // the first frame of the next block.
    RampSplit (int counter, int numFrames) noexcept
        : rampFrames (std::min (counter - 1, numFrames)), landsInBlock (counter <= numFrames)
    {
    }
};

//==============================================================================
/** Both channels of a section side by side in one 128-bit register. */
struct PairedSections
{
    /** A section's coefficients held in registers, for the ramp that changes them every sample. */
    struct HeldCoefficients
    {
        Pair b0, b1, b2, a1, a2;

        explicit HeldCoefficients (const Coefficients& c) noexcept
            : b0 (load (c[kB0])), b1 (load (c[kB1])), b2 (load (c[kB2])), a1 (load (c[kA1])),
              a2 (load (c[kA2]))
        {
        }

        // Writes the coefficients reached so far back to the section, so that the next block
        // continues the ramp from there instead of repeating it.
        void storeInto (Coefficients& c) const noexcept
        {
            store (c[kB0], b0), store (c[kB1], b1), store (c[kB2], b2), store (c[kA1], a1),
                store (c[kA2], a2);
        }

        void step (const HeldCoefficients& by) noexcept
        {
            b0 = add (b0, by.b0), b1 = add (b1, by.b1), b2 = add (b2, by.b2);
            a1 = add (a1, by.a1), a2 = add (a2, by.a2);
        }
    };

    /** Transposed direct form II, in exactly this order of operations in both lanes. */
    static KELTO_DSP_INLINE Pair tick (Pair x, const HeldCoefficients& c, Pair& z1, Pair& z2) noexcept
    {
        // The order carries the recursion: y needs the old z1, the new z1 needs the old z2, and
        // only then may z2 be overwritten. Swapping the last two updates would feed this sample's
        // z2 into z1 one sample early.
        const Pair y = add (mul (c.b0, x), z1);
        z1 = add (sub (mul (c.b1, x), mul (c.a1, y)), z2);
        z2 = sub (mul (c.b2, x), mul (c.a2, y));
        return y;
    }

    /** The same with the coefficients read in place, as memory operands. */
    static KELTO_DSP_INLINE Pair tickInPlace (Pair x, const Coefficients& c, Pair& z1, Pair& z2) noexcept
    {
        const Pair y = add (mul (load (c[kB0]), x), z1);
        z1 = add (sub (mul (load (c[kB1]), x), mul (load (c[kA1]), y)), z2);
        z2 = sub (mul (load (c[kB2]), x), mul (load (c[kA2]), y));
        return y;
    }

    /** Several unramped sections in one pass: the signal stays in registers between them, so each sample is
        loaded and stored once per group instead of once per section. A group has more coefficients than there
        are registers; read in place they cost no instructions of their own, where copies would be spilled. */
    template <int N>
    static KELTO_DSP_INLINE void staticGroup (SectionRuntime* const* sections, double* frames,
                                              int numFrames) noexcept
    {
        // Sending each frame through all N sections before the next frame gives the same output as
        // running the sections one after another over the block, because a section depends only on
        // its own state and on input up to the current frame. The sections must be distinct, since
        // each state is copied out here and written back once at the end.
        const SectionRuntime* s[N];
        Pair z1[N];
        Pair z2[N];
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k)
        {
            s[k] = sections[k];
            z1[k] = load (sections[k]->z1);
            z2[k] = load (sections[k]->z2);
        }

#pragma GCC unroll 4
        for (int i = 0; i < numFrames; ++i)
        {
            Pair x = load (frames + 2 * i);
#pragma GCC unroll 4
            // The output of section k is the input of section k + 1 within the same frame, so the
            // order of the array is the order of the cascade.
            for (int k = 0; k < N; ++k)
                x = tickInPlace (x, s[k]->current, z1[k], z2[k]);
            store (frames + 2 * i, x);
        }

#pragma GCC unroll 4
        for (int k = 0; k < N; ++k)
        {
            store (sections[k]->z1, z1[k]);
            store (sections[k]->z2, z2[k]);
        }
    }

    /** Both lanes ramping in step: the coefficients move for counter - 1 samples, the sample on which the
        counter reaches zero already uses the exact target, and the rest of the block stays there. */
    static KELTO_DSP_INLINE void rampingSection (SectionRuntime& s, double* frames, int numFrames) noexcept
    {
        // One counter stands for both lanes, so the caller must have checked that they are equal.
        // Lanes with different counters have to go through runLane instead.
        const int counter = s.rampCounter[0];
        const RampSplit split (counter, numFrames);
        HeldCoefficients c (s.current);
        const HeldCoefficients step (s.increment);
        Pair z1 = load (s.z1);
        Pair z2 = load (s.z2);

        int i = 0;
        for (; i < split.rampFrames; ++i)
        {
            // The step comes before the tick, so the first frame of a ramp already uses
            // coefficients moved by one increment. runLane does the same, which keeps the two
            // routes in agreement.
            c.step (step);
            store (frames + 2 * i, tick (load (frames + 2 * i), c, z1, z2));
        }
        if (split.landsInBlock)
        {
            // Loading the target instead of adding a last increment removes the rounding error
            // that the repeated additions have built up.
            c = HeldCoefficients (s.target);
            for (; i < numFrames; ++i)
                store (frames + 2 * i, tick (load (frames + 2 * i), c, z1, z2));
        }

        c.storeInto (s.current);
        // A counter of 20 leaves 4 after 16 frames, and a counter of 5 stops at zero. Both lanes
        // get the same value, so they stay eligible for the paired route.
        s.rampCounter[0] = s.rampCounter[1] = std::max (counter - numFrames, 0);
        store (s.z1, z1);
        store (s.z2, z2);
    }

    static KELTO_DSP_INLINE double peakThrough (SectionRuntime& s, const double* frames,
                                                int numFrames) noexcept
    {
        // The filtered signal is only measured and the frames stay untouched, but the filter
        // memory does advance; measuring a chunk twice would therefore disturb the next one. Only
        // the current coefficients are read, so a pending ramp makes no progress here.
        Pair z1 = load (s.z1);
        Pair z2 = load (s.z2);
        Pair peak = zeroPair();
#pragma GCC unroll 4
        for (int i = 0; i < numFrames; ++i)
            peak = maxMagnitude (peak, tickInPlace (load (frames + 2 * i), s.current, z1, z2));
        store (s.z1, z1);
        store (s.z2, z2);
        return largerLane (peak);
    }
};

//==============================================================================
/** One lane, scalar, with the ramp handled sample by sample. */
KELTO_DSP_INLINE void runLane (SectionRuntime& s, int lane, double* frames, int numFrames) noexcept
{
    // Works on local copies, because frames and section fields are all doubles: a write to a frame
    // could alias a field, and the compiler would have to reload the fields for each sample.
    double b0 = s.current[kB0][lane], b1 = s.current[kB1][lane], b2 = s.current[kB2][lane];
    double a1 = s.current[kA1][lane], a2 = s.current[kA2][lane];
    double z1 = s.z1[lane], z2 = s.z2[lane];
    int counter = s.rampCounter[lane];

    for (int i = 0; i < numFrames; ++i)
    {
        if (counter > 0)
        {
            // The step that brings the counter to zero takes the exact target, so a counter of 1
            // jumps there at once. A counter of zero skips this block and the coefficients stay
            // constant.
            if (--counter == 0)
            {
                b0 = s.target[kB0][lane], b1 = s.target[kB1][lane], b2 = s.target[kB2][lane];
                a1 = s.target[kA1][lane], a2 = s.target[kA2][lane];
            }
            else
            {
                b0 += s.increment[kB0][lane], b1 += s.increment[kB1][lane], b2 += s.increment[kB2][lane];
                a1 += s.increment[kA1][lane], a2 += s.increment[kA2][lane];
            }
        }
        // The stride of two walks one channel of the interleaved frames and leaves the other as it
        // was.
        double& sample = frames[2 * i + lane];
        const double x = sample;
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        sample = y;
    }

    s.current[kB0][lane] = b0, s.current[kB1][lane] = b1, s.current[kB2][lane] = b2;
    s.current[kA1][lane] = a1, s.current[kA2][lane] = a2;
    s.z1[lane] = z1;
    s.z2[lane] = z2;
    s.rampCounter[lane] = counter;
}

KELTO_DSP_INLINE void runStaticSections (SectionRuntime* const* sections, int count, double* frames,
                                         int numFrames) noexcept
{
    // The section count becomes a template argument here, so that the inner loop has a fixed
    // length and can be unrolled. The caller passes 1 to 4; 4 is the default case.
    switch (count)
    {
    case 1:
        PairedSections::staticGroup<1> (sections, frames, numFrames);
        break;
    case 2:
        PairedSections::staticGroup<2> (sections, frames, numFrames);
        break;
    case 3:
        PairedSections::staticGroup<3> (sections, frames, numFrames);
        break;
    default:
        PairedSections::staticGroup<kMaxFusedSections> (sections, frames, numFrames);
        break;
    }
}

KELTO_DSP_INLINE void applyStereoImpl (SectionRuntime* const* sections, int numSections, double* frames,
                                       int numFrames) noexcept
{
    int i = 0;
    while (i < numSections)
    {
        SectionRuntime& first = *sections[i];
        if (first.isStatic())
        {
            // Gathers neighbouring unramped sections up to the group limit: six in a row run as a
            // group of four and then one of two. A ramping section ends the group, which keeps the
            // cascade in its order.
            int end = i + 1;
            while (end < numSections && end - i < kMaxFusedSections && sections[end]->isStatic())
                ++end;
            runStaticSections (sections + i, end - i, frames, numFrames);
            i = end;
            continue;
        }

        // Equal counters let both lanes share one ramp in a register. Otherwise, for example when
        // only one channel has been given new coefficients, each lane runs alone at its own pace.
        if (first.rampCounter[0] == first.rampCounter[1])
        {
            PairedSections::rampingSection (first, frames, numFrames);
        }
        else
        {
            runLane (first, 0, frames, numFrames);
            runLane (first, 1, frames, numFrames);
        }
        ++i;
    }
}

KELTO_DSP_INLINE void applyLaneImpl (SectionRuntime* const* sections, int numSections, int lane,
                                     double* frames, int numFrames) noexcept
{
    for (int k = 0; k < numSections; ++k)
        runLane (*sections[k], lane, frames, numFrames);
}

} // namespace

namespace baseline
{
// These thin functions give the inlined bodies addresses that can go into the kernel table.
void applyStereo (SectionRuntime* const* sections, int numSections, double* frames, int numFrames) noexcept
{
    applyStereoImpl (sections, numSections, frames, numFrames);
}

void applyLane (SectionRuntime* const* sections, int numSections, int lane, double* frames,
                int numFrames) noexcept
{
    applyLaneImpl (sections, numSections, lane, frames, numFrames);
}

double stereoPeakThrough (SectionRuntime& section, const double* frames, int numFrames) noexcept
{
    return PairedSections::peakThrough (section, frames, numFrames);
}

void stereoPeakThroughPair (SectionRuntime& a, SectionRuntime& b, const double* frames, int numFrames,
                            double* peaks) noexcept
{
    peaks[0] = PairedSections::peakThrough (a, frames, numFrames);
    peaks[1] = PairedSections::peakThrough (b, frames, numFrames);
}

} // namespace baseline

const ChunkKernels& baselineChunkKernels() noexcept
{
    static constexpr ChunkKernels kernels{baseline::applyStereo,           baseline::applyLane,
                                          baseline::stereoPeakThrough,     baseline::stereoPeakThroughPair,
                                          "baseline"};
    return kernels;
}

#if KELTO_DSP_AVX_CLONES
namespace
{
//==============================================================================
// 256-bit registers hold four lanes: two sections side by side, or two frames of both channels. Every lane
// runs exactly the multiplies and adds the 128-bit code runs, in the same order, so the results are the
// same bit for bit; only the grouping differs.
/** Two unramped sections A then B in one pass, as a wavefront: at step i the low lanes run A on frame i
    while the high lanes run B on frame i - 1, A's output of the step before. One 256-bit tick thus serves
    two sections, which are otherwise nine instructions each for their two channels. */
KELTO_DSP_AVX_INLINE void staticPairWavefront (SectionRuntime& a, SectionRuntime& b, double* frames,
                                               int numFrames) noexcept
{
    const auto [b0, b1, b2, a1, a2] = tapsSideBySide (a, b);

    // Frame 0 through A alone.
    Pair zA1 = load (a.z1), zA2 = load (a.z2);
    Pair fromA = PairedSections::tickInPlace (load (frames), a.current, zA1, zA2);
    Quad z1 = combine (zA1, load (b.z1));
    Quad z2 = combine (zA2, load (b.z2));

#pragma GCC unroll 4
    for (int i = 1; i < numFrames; ++i)
    {
        const Quad x = combine (load (frames + 2 * i), fromA);
        const Quad y = _mm256_add_pd (_mm256_mul_pd (b0, x), z1);
        z1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (b1, x), _mm256_mul_pd (a1, y)), z2);
        z2 = _mm256_sub_pd (_mm256_mul_pd (b2, x), _mm256_mul_pd (a2, y));
        store (frames + 2 * (i - 1), highHalf (y));
        fromA = lowHalf (y);
    }

    // B's last frame alone.
    Pair zB1 = highHalf (z1), zB2 = highHalf (z2);
    store (frames + 2 * (numFrames - 1), PairedSections::tickInPlace (fromA, b.current, zB1, zB2));
    store (a.z1, lowHalf (z1));
    store (a.z2, lowHalf (z2));
    store (b.z1, zB1);
    store (b.z2, zB2);
}

/** Two detectors of two bands on the same frames: the frame goes into both halves, and each half keeps its
    own section's state and peak. */
KELTO_DSP_AVX_INLINE void peakThroughPairWide (SectionRuntime& a, SectionRuntime& b, const double* frames,
                                               int numFrames, double* peaks) noexcept
{
    const auto [b0, b1, b2, a1, a2] = tapsSideBySide (a, b);
    Quad z1 = combine (load (a.z1), load (b.z1));
    Quad z2 = combine (load (a.z2), load (b.z2));
    Quad peak = _mm256_setzero_pd();
    const Quad signBit = _mm256_set1_pd (-0.0);

#pragma GCC unroll 4
    for (int i = 0; i < numFrames; ++i)
    {
        const Quad x = _mm256_broadcast_pd (reinterpret_cast<const __m128d*> (frames + 2 * i));
        const Quad y = _mm256_add_pd (_mm256_mul_pd (b0, x), z1);
        z1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (b1, x), _mm256_mul_pd (a1, y)), z2);
        z2 = _mm256_sub_pd (_mm256_mul_pd (b2, x), _mm256_mul_pd (a2, y));
        peak = _mm256_max_pd (peak, _mm256_andnot_pd (signBit, y));
    }

    keepStatesSideBySide (a, b, z1, z2);
    keepPeaksSideBySide (peak, peaks);
}

/** As applyStereoImpl, with runs of unramped sections taken two at a time as wavefronts. */
KELTO_DSP_AVX_INLINE void applyStereoWide (SectionRuntime* const* sections, int numSections, double* frames,
                                           int numFrames) noexcept
{
    int i = 0;
    while (i < numSections)
    {
        SectionRuntime& first = *sections[i];
        if (first.isStatic())
        {
            // Only direct neighbours are paired, so the order of the cascade holds: five unramped
            // sections run as two, two and one, and one that sits between ramping sections runs
            // alone.
            if (i + 1 < numSections && sections[i + 1]->isStatic())
            {
                staticPairWavefront (first, *sections[i + 1], frames, numFrames);
                i += 2;
            }
            else
            {
                PairedSections::staticGroup<1> (sections + i, frames, numFrames);
                ++i;
            }
            continue;
        }

        if (first.rampCounter[0] == first.rampCounter[1])
        {
            PairedSections::rampingSection (first, frames, numFrames);
        }
        else
        {
            runLane (first, 0, frames, numFrames);
            runLane (first, 1, frames, numFrames);
        }
        ++i;
    }
}

} // namespace

#endif

#if KELTO_DSP_AVX_CLONES
// The same code in the three-operand encoding: no register copies before each destructive multiply, which
// is most of what a section costs beyond its nine multiplies and adds. No fused multiply-add is enabled here.
// (Pairing b1·x with b2·x in 256-bit registers would save one more instruction per section, but the lane
// shuffles it needs lengthen the recursion's critical path and measured slower.)
namespace avx
{
KELTO_DSP_AVX void applyStereo (SectionRuntime* const* sections, int numSections, double* frames,
                                int numFrames) noexcept
{
    applyStereoWide (sections, numSections, frames, numFrames);
}

KELTO_DSP_AVX void applyLane (SectionRuntime* const* sections, int numSections, int lane, double* frames,
                              int numFrames) noexcept
{
    applyLaneImpl (sections, numSections, lane, frames, numFrames);
}

KELTO_DSP_AVX double stereoPeakThrough (SectionRuntime& section, const double* frames, int numFrames) noexcept
{
    return PairedSections::peakThrough (section, frames, numFrames);
}

KELTO_DSP_AVX void stereoPeakThroughPair (SectionRuntime& a, SectionRuntime& b, const double* frames,
                                          int numFrames, double* peaks) noexcept
{
    peakThroughPairWide (a, b, frames, numFrames, peaks);
}

} // namespace avx

#endif

const ChunkKernels* vectorChunkKernels() noexcept
{
#if KELTO_DSP_AVX_CLONES
    static constexpr ChunkKernels avxKernels{avx::applyStereo, avx::applyLane, avx::stereoPeakThrough,
                                             avx::stereoPeakThroughPair, "avx"};
    static const bool available = processorHasAvx();
    return available ? &avxKernels : nullptr;
#else
    return nullptr;
#endif
}

const ChunkKernels& bestChunkKernels() noexcept
{
    if (const auto* fused = fusedChunkKernels())
        return *fused;
    if (const auto* vector = vectorChunkKernels())
        return *vector;
    return baselineChunkKernels();
}
} // namespace kelto::dsp
