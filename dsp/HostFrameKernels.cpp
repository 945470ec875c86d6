/*
 * Moves audio between the host's separate float channels and the engine's interleaved stereo
 * frames of doubles, and measures peaks and derives a mono signal along the way. The work sits in
 * inlined Impl functions, written once with two-lane SSE2 registers and once as plain loops for
 * builds without them. The baseline functions only forward to these, while the AVX functions run
 * four frames or eight samples per step and hand the remainder to the same Impl functions. Each
 * set is published as a constant table of function pointers, and bestHostFrameKernels picks one by
 * asking the processor. The kernels keep no state between calls, so the tables can be shared
 * freely.
 */
#include "HostFrameKernels.h"
#include "ProcessorFeatures.h"
#include "SimdPair.h"

#include <algorithm>
#include <cmath>

namespace kelto::dsp
{
namespace
{
using namespace simd;

// Everything below is inlined into each kernel set, so that each set gets its own instruction encoding.

#if KELTO_DSP_SSE2
/** Two consecutive floats into the low half, from any address. */
KELTO_DSP_INLINE __m128 twoFloats (const float* p) noexcept
{
    // The integer load reads exactly eight bytes and needs no alignment, so the last two samples
    // of a buffer can be fetched without touching what lies after them. The cast leaves the bits
    // as they are.
    return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)));
}

/** Two floats from each channel per step, interleaved and widened: [l0 r0] and [l1 r1]. */
KELTO_DSP_INLINE void loadFramesImpl (const float* left, const float* right, double* __restrict wet,
                                      double* __restrict dry, int numFrames) noexcept
{
    // The index carries over from the paired loop to the single-frame loop, so the second one
    // finishes whatever the first left, or does everything if the first never ran.
    int i = 0;
    // A mono input skips the paired loop altogether, since there is no second channel to
    // interleave.
    if (right != nullptr)
    {
        for (; i + 2 <= numFrames; i += 2)
        {
            const __m128 l = twoFloats (left + i);
            const __m128 r = twoFloats (right + i);
            const __m128 lr = _mm_unpacklo_ps (l, r);
            const Pair first = _mm_cvtps_pd (lr);
            // The widening conversion reads only the two low floats, so l1 and r1 are first moved
            // down from the high half.
            const Pair second = _mm_cvtps_pd (_mm_movehl_ps (lr, lr));
            store (wet + 2 * i, first);
            store (dry + 2 * i, first);
            store (wet + 2 * i + 2, second);
            store (dry + 2 * i + 2, second);
        }
    }
    for (; i < numFrames; ++i)
    {
        // The set intrinsic takes the high lane first, which is why the right sample is written
        // before the left: left ends up in lane 0.
        const Pair v = _mm_set_pd (right != nullptr ? right[i] : 0.0, left[i]);
        store (wet + 2 * i, v);
        store (dry + 2 * i, v);
    }
}

// Output peaks are taken in double precision after the gain and before narrowing to float; input
// peaks come from dry, without the gain. Both results are overwritten rather than accumulated, and
// are zero for an empty chunk. Lane 1 is measured even when right is null.
KELTO_DSP_INLINE void storeFramesImpl (const double* __restrict wet, const double* __restrict dry,
                                       double gain, float* left, float* right, int numFrames, double* outMax,
                                       double* inMax) noexcept
{
    const Pair g = _mm_set1_pd (gain);
    Pair outPeak = zeroPair();
    Pair inPeak = zeroPair();
    int i = 0;
    for (; i + 2 <= numFrames; i += 2)
    {
        const Pair first = mul (load (wet + 2 * i), g);
        const Pair second = mul (load (wet + 2 * i + 2), g);
        outPeak = maxMagnitude (maxMagnitude (outPeak, first), second);
        inPeak = maxMagnitude (maxMagnitude (inPeak, load (dry + 2 * i)), load (dry + 2 * i + 2));
        const __m128 lr = _mm_movelh_ps (_mm_cvtpd_ps (first), _mm_cvtpd_ps (second)); // l0 r0 l1 r1
        // The shuffle turns l0 r0 l1 r1 into l0 l1 r0 r1, and only the low half is stored, so
        // exactly two floats are written to left.
        _mm_storel_pi (reinterpret_cast<__m64*> (left + i),
                       _mm_shuffle_ps (lr, lr, _MM_SHUFFLE (3, 1, 2, 0)));
        // The opposite selection brings r0 r1 into the low half. Only the write depends on the
        // channel being there.
        if (right != nullptr)
            _mm_storel_pi (reinterpret_cast<__m64*> (right + i),
                           _mm_shuffle_ps (lr, lr, _MM_SHUFFLE (2, 0, 3, 1)));
    }
    // At most one frame is left here: with 5 frames the paired loop handles 0 to 3 and this one
    // handles frame 4.
    for (; i < numFrames; ++i)
    {
        const Pair y = mul (load (wet + 2 * i), g);
        outPeak = maxMagnitude (outPeak, y);
        inPeak = maxMagnitude (inPeak, load (dry + 2 * i));
        // The narrowed frame lies in lanes 0 and 1. Only lane 0 can be extracted directly, so the
        // right sample is first copied into it.
        const __m128 f = _mm_cvtpd_ps (y);
        left[i] = _mm_cvtss_f32 (f);
        if (right != nullptr)
            right[i] = _mm_cvtss_f32 (_mm_shuffle_ps (f, f, _MM_SHUFFLE (1, 1, 1, 1)));
    }
    store (outMax, outPeak);
    store (inMax, inPeak);
}
// Returns the largest magnitude before the gain, or 0 for no samples. Measuring and scaling share
// one pass, so each value has to be read before its scaled version replaces it.
KELTO_DSP_INLINE double scaleChannelImpl (float* samples, double gain, int numFrames) noexcept
{
    // Negative zero has only its sign bit set, so clearing that bit from a sample leaves its
    // magnitude.
    const __m128 signBit = _mm_set1_ps (-0.0f);
    const Pair g = _mm_set1_pd (gain);
    // At a gain of exactly 1 nothing is written back and the pass only measures.
    const bool scaled = gain != 1.0;
    __m128 peak = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= numFrames; i += 4)
    {
        const __m128 x = _mm_loadu_ps (samples + i);
        peak = _mm_max_ps (peak, _mm_andnot_ps (signBit, x));
        if (scaled)
        {
            // A register holds two doubles, so the four floats are widened and scaled in two
            // halves. Multiplying in double means a sample is rounded to float just once, at the
            // end.
            const __m128 low = _mm_cvtpd_ps (mul (_mm_cvtps_pd (x), g));
            const __m128 high = _mm_cvtpd_ps (mul (_mm_cvtps_pd (_mm_movehl_ps (x, x)), g));
            _mm_storeu_ps (samples + i, _mm_movelh_ps (low, high));
        }
    }
    // Each lane has followed every fourth sample, so the four partial peaks still have to be
    // combined: 0.2, 0.7, 0.5 and 0.1 give 0.7.
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peak);
    float largest = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    // Up to three samples remain; of 7, the vector loop takes 4 and this loop takes 3.
    for (; i < numFrames; ++i)
    {
        largest = std::max (largest, std::abs (samples[i]));
        if (scaled)
            samples[i] = static_cast<float> (samples[i] * gain);
    }
    return largest;
}
/** Two frames per step: [l0 r0] [l1 r1] become [l0 l1] + [r0 r1], then gain times the sum halves. */
KELTO_DSP_INLINE void tapFramesImpl (const double* frames, bool stereo, double gain, float* tap,
                                     int numFrames) noexcept
{
    const Pair g = _mm_set1_pd (gain);
    const Pair half = _mm_set1_pd (0.5);
    int i = 0;
    // A mono engine's frames skip this loop, because there only lane 0 counts and lane 1 must not
    // enter the sum.
    for (; stereo && i + 2 <= numFrames; i += 2)
    {
        const Pair first = load (frames + 2 * i);
        const Pair second = load (frames + 2 * i + 2);
        const Pair sum = add (_mm_unpacklo_pd (first, second), _mm_unpackhi_pd (first, second));
        // The order, gain times sum and then the halving, matches the single-frame loop below, and
        // multiplying by 0.5 rounds exactly as dividing by 2 does. With gain 2, l 0.25 and r 0.75,
        // the sum 1 becomes 2 and then 1.
        _mm_storel_pi (reinterpret_cast<__m64*> (tap + i), _mm_cvtpd_ps (mul (mul (g, sum), half)));
    }
    for (; i < numFrames; ++i)
        tap[i] = static_cast<float> (stereo ? gain * (frames[2 * i] + frames[2 * i + 1]) / 2.0 : gain * frames[2 * i]);
}

// Samples are widened before they are added. Adding them as floats would round the sum early and
// give a different result from tapFramesImpl on the same signal.
KELTO_DSP_INLINE void tapHostImpl (const float* left, const float* right, double gain, float* tap,
                                   int numFrames) noexcept
{
    const Pair g = _mm_set1_pd (gain);
    const Pair half = _mm_set1_pd (0.5);
    int i = 0;
    for (; i + 2 <= numFrames; i += 2)
    {
        const Pair l = _mm_cvtps_pd (twoFloats (left + i));
        const Pair y = right != nullptr ? mul (mul (g, add (l, _mm_cvtps_pd (twoFloats (right + i)))), half) : mul (g, l);
        _mm_storel_pi (reinterpret_cast<__m64*> (tap + i), _mm_cvtpd_ps (y));
    }
    // Casting the left sample makes the whole addition run in double, as in the paired loop.
    for (; i < numFrames; ++i)
        tap[i] = static_cast<float> (right != nullptr ? gain * (static_cast<double> (left[i]) + right[i]) / 2.0
                                                      : gain * left[i]);
}
#else
// The plain-loop counterpart, with the same contract: it returns the peak before the gain, and
// leaves the samples unwritten when the gain is 1.
KELTO_DSP_INLINE double scaleChannelImpl (float* samples, double gain, int numFrames) noexcept
{
    float largest = 0.0f;
    for (int i = 0; i < numFrames; ++i)
    {
        largest = std::max (largest, std::abs (samples[i]));
        if (gain != 1.0)
            samples[i] = static_cast<float> (samples[i] * gain);
    }
    return largest;
}

// Every float is exactly representable as a double, so wet and dry start out as identical,
// lossless copies of the input.
KELTO_DSP_INLINE void loadFramesImpl (const float* left, const float* right, double* wet, double* dry,
                                      int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
    {
        wet[2 * i] = dry[2 * i] = left[i];
        wet[2 * i + 1] = dry[2 * i + 1] = right != nullptr ? right[i] : 0.0f;
    }
}

KELTO_DSP_INLINE void storeFramesImpl (const double* wet, const double* dry, double gain, float* left,
                                       float* right, int numFrames, double* outMax, double* inMax) noexcept
{
    // The maxima build up directly in the caller's arrays, so they have to be cleared first; an
    // empty chunk then reports zeros.
    outMax[0] = outMax[1] = inMax[0] = inMax[1] = 0.0;
    for (int i = 0; i < numFrames; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const double y = wet[2 * i + c] * gain;
            outMax[c] = std::max (outMax[c], std::abs (y));
            inMax[c] = std::max (inMax[c], std::abs (dry[2 * i + c]));
            // A missing channel loses only its output; its lane has already been counted in both
            // maxima.
            float* out = c == 0 ? left : right;
            if (out != nullptr)
                out[i] = static_cast<float> (y);
        }
}

// For a mono engine only lane 0 is read, and no halving takes place.
KELTO_DSP_INLINE void tapFramesImpl (const double* frames, bool stereo, double gain, float* tap,
                                     int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
        tap[i] = static_cast<float> (stereo ? gain * (frames[2 * i] + frames[2 * i + 1]) / 2.0 : gain * frames[2 * i]);
}

// The cast keeps the sum in double, so tapping the host samples agrees with tapping frames loaded
// from them.
KELTO_DSP_INLINE void tapHostImpl (const float* left, const float* right, double gain, float* tap,
                                   int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
        tap[i] = static_cast<float> (right != nullptr ? gain * (static_cast<double> (left[i]) + right[i]) / 2.0
                                                      : gain * left[i]);
}
#endif
} // namespace

namespace baseline
{
void loadFrames (const float* left, const float* right, double* wet, double* dry, int numFrames) noexcept
{
    loadFramesImpl (left, right, wet, dry, numFrames);
}

void storeFrames (const double* wet, const double* dry, double gain, float* left, float* right, int numFrames,
                  double* outMax, double* inMax) noexcept
{
    storeFramesImpl (wet, dry, gain, left, right, numFrames, outMax, inMax);
}
// Both entries of inMax are written on every call, with 0 standing in for a missing right channel.
void scaleInPlace (float* left, float* right, double gain, int numFrames, double* inMax) noexcept
{
    inMax[0] = scaleChannelImpl (left, gain, numFrames);
    inMax[1] = right != nullptr ? scaleChannelImpl (right, gain, numFrames) : 0.0;
}

// Chunks are scaled and measured separately, so each maximum covers its own chunk alone. For 70
// frames in chunks of 32 the starts are 0, 32 and 64, the lengths 32, 32 and 6, and three maxima
// are written per channel. chunkFrames must be positive, or the loop would not advance.
void scaleChunks (float* left, float* right, double gain, int numFrames, int chunkFrames, double* leftMaxima,
                  double* rightMaxima) noexcept
{
    for (int start = 0, chunk = 0; start < numFrames; start += chunkFrames, ++chunk)
    {
        const int n = std::min (chunkFrames, numFrames - start);
        leftMaxima[chunk] = scaleChannelImpl (left + start, gain, n);
        if (right != nullptr)
            rightMaxima[chunk] = scaleChannelImpl (right + start, gain, n);
    }
}

void tapFrames (const double* frames, bool stereo, double gain, float* tap, int numFrames) noexcept
{
    tapFramesImpl (frames, stereo, gain, tap, numFrames);
}

void tapHost (const float* left, const float* right, double gain, float* tap, int numFrames) noexcept
{
    tapHostImpl (left, right, gain, tap, numFrames);
}
} // namespace baseline

const HostFrameKernels& baselineHostFrameKernels() noexcept
{
    // The initialisers follow the member order of HostFrameKernels, so a new member needs its
    // entry at the same position here and in the AVX table. Static storage keeps the returned
    // reference valid.
    static constexpr HostFrameKernels kernels{baseline::loadFrames, baseline::storeFrames, baseline::scaleInPlace,
                                              baseline::scaleChunks, baseline::tapFrames, baseline::tapHost,
                                              "baseline"};
    return kernels;
}

#if KELTO_DSP_AVX_CLONES
namespace
{
/** Four floats of each channel per step, interleaved and widened into two frames per register. */
KELTO_DSP_AVX_INLINE void loadFramesWide (const float* left, const float* right, double* __restrict wet,
                                          double* __restrict dry, int numFrames) noexcept
{
    // Clearing the two low bits rounds down to a multiple of four: 11 frames give 8 here and leave
    // 3 for loadFramesImpl.
    const int wide = numFrames & ~3;
    for (int i = 0; i < wide; i += 4)
    {
        const __m128 l = _mm_loadu_ps (left + i);
        const __m128 r = right != nullptr ? _mm_loadu_ps (right + i) : _mm_setzero_ps();
        const Quad first = _mm256_cvtps_pd (_mm_unpacklo_ps (l, r));  // l0 r0 l1 r1
        const Quad second = _mm256_cvtps_pd (_mm_unpackhi_ps (l, r)); // l2 r2 l3 r3
        // Frames are only promised 16-byte alignment, half of what an aligned 32-byte store needs,
        // hence the unaligned form.
        _mm256_storeu_pd (wet + 2 * i, first);
        _mm256_storeu_pd (dry + 2 * i, first);
        _mm256_storeu_pd (wet + 2 * i + 4, second);
        _mm256_storeu_pd (dry + 2 * i + 4, second);
    }
    // A null right pointer is passed on as null, not offset, because the callee recognises mono by
    // that test. Frame pointers advance by twice the frame count.
    loadFramesImpl (left + wide, right != nullptr ? right + wide : nullptr, wet + 2 * wide, dry + 2 * wide,
                    numFrames - wide);
}

KELTO_DSP_AVX_INLINE Quad maxMagnitude (Quad peak, Quad v) noexcept
{
    return _mm256_max_pd (peak, _mm256_andnot_pd (_mm256_set1_pd (-0.0), v));
}

// A register holds two whole frames, so lanes 0 and 2 of each peak follow the left channel and
// lanes 1 and 3 the right.
KELTO_DSP_AVX_INLINE void storeFramesWide (const double* __restrict wet, const double* __restrict dry, double gain,
                                           float* left, float* right, int numFrames, double* outMax,
                                           double* inMax) noexcept
{
    const Quad g = _mm256_set1_pd (gain);
    Quad outPeak = _mm256_setzero_pd();
    Quad inPeak = _mm256_setzero_pd();
    const int wide = numFrames & ~3;
    for (int i = 0; i < wide; i += 4)
    {
        const Quad first = _mm256_mul_pd (_mm256_loadu_pd (wet + 2 * i), g);
        const Quad second = _mm256_mul_pd (_mm256_loadu_pd (wet + 2 * i + 4), g);
        outPeak = maxMagnitude (maxMagnitude (outPeak, first), second);
        inPeak = maxMagnitude (maxMagnitude (inPeak, _mm256_loadu_pd (dry + 2 * i)), _mm256_loadu_pd (dry + 2 * i + 4));
        const __m128 a = _mm256_cvtpd_ps (first);  // l0 r0 l1 r1
        const __m128 b = _mm256_cvtpd_ps (second); // l2 r2 l3 r3
        // The first two results come from a and the last two from b: the even lanes yield l0 l1 l2
        // l3, and the odd lanes below yield the right channel.
        _mm_storeu_ps (left + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
        if (right != nullptr)
            _mm_storeu_ps (right + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
    }

    // The rest as two-frame steps, from the peaks so far; both channels stay in their own lanes.
    alignas (16) double outRest[2];
    // storeFramesImpl starts its peaks from zero and overwrites its results, so the remainder gets
    // its own slots and is merged afterwards.
    alignas (16) double inRest[2];
    storeFramesImpl (wet + 2 * wide, dry + 2 * wide, gain, left + wide, right != nullptr ? right + wide : nullptr,
                     numFrames - wide, outRest, inRest);
    // Folding the high half onto the low one keeps the channels apart: peaks of 0.2, 0.5, 0.6 and
    // 0.1 become 0.6 left and 0.5 right, before the remainder is taken in.
    const Pair outPair = _mm_max_pd (_mm_max_pd (lowHalf (outPeak), highHalf (outPeak)), load (outRest));
    const Pair inPair = _mm_max_pd (_mm_max_pd (lowHalf (inPeak), highHalf (inPeak)), load (inRest));
    store (outMax, outPair);
    store (inMax, inPair);
}

KELTO_DSP_AVX_INLINE double scaleChannelWide (float* samples, double gain, int numFrames) noexcept
{
    const __m256 signBit = _mm256_set1_ps (-0.0f);
    const Quad g = _mm256_set1_pd (gain);
    const bool scaled = gain != 1.0;
    __m256 peak = _mm256_setzero_ps();
    // Rounds down to a multiple of eight. Of 21 samples, 16 are handled here; scaleChannelImpl
    // takes 4 of the other 5 in its vector loop and the last one singly.
    const int wide = numFrames & ~7;
    for (int i = 0; i < wide; i += 8)
    {
        const __m256 x = _mm256_loadu_ps (samples + i);
        peak = _mm256_max_ps (peak, _mm256_andnot_ps (signBit, x));
        if (scaled)
        {
            // Four doubles fill a register, so the lower and upper four samples are widened,
            // scaled and narrowed separately, then joined again for the store.
            const __m128 low = _mm256_cvtpd_ps (_mm256_mul_pd (_mm256_cvtps_pd (_mm256_castps256_ps128 (x)), g));
            const __m128 high = _mm256_cvtpd_ps (_mm256_mul_pd (_mm256_cvtps_pd (_mm256_extractf128_ps (x, 1)), g));
            _mm256_storeu_ps (samples + i, _mm256_insertf128_ps (_mm256_castps128_ps256 (low), high, 1));
        }
    }
    // Reduces eight partial peaks to four, which are then compared one by one.
    const __m128 halves = _mm_max_ps (_mm256_castps256_ps128 (peak), _mm256_extractf128_ps (peak, 1));
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, halves);
    const double widePeak = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    // With fewer than eight samples widePeak is 0 and the remainder alone decides the result.
    return std::max (widePeak, scaleChannelImpl (samples + wide, gain, numFrames - wide));
}

/** Four frames per step: [l0 r0 l1 r1] [l2 r2 l3 r3] become [l0 l2 l1 l3] + [r0 r2 r1 r3], in an order
    the conversion to floats then puts right. */
KELTO_DSP_AVX_INLINE void tapFramesWide (const double* frames, bool stereo, double gain, float* tap,
                                         int numFrames) noexcept
{
    // For a mono engine this is 0, so the whole block falls through to tapFramesImpl.
    const int wide = stereo ? numFrames & ~3 : 0;
    const Quad g = _mm256_set1_pd (gain);
    const Quad half = _mm256_set1_pd (0.5);
    for (int i = 0; i < wide; i += 4)
    {
        const Quad first = _mm256_loadu_pd (frames + 2 * i);
        const Quad second = _mm256_loadu_pd (frames + 2 * i + 4);
        // The unpack instructions work within each 128-bit half, so the sums come out in the frame
        // order 0 2 1 3.
        const Quad sum = _mm256_add_pd (_mm256_unpacklo_pd (first, second), _mm256_unpackhi_pd (first, second));
        const Quad mono = _mm256_mul_pd (_mm256_mul_pd (g, sum), half); // frames 0 2 1 3
        const __m128 four = _mm256_cvtpd_ps (mono);
        // Swapping the two middle lanes restores the order 0 1 2 3.
        _mm_storeu_ps (tap + i, _mm_shuffle_ps (four, four, _MM_SHUFFLE (3, 1, 2, 0)));
    }
    tapFramesImpl (frames + 2 * wide, stereo, gain, tap + wide, numFrames - wide);
}

KELTO_DSP_AVX_INLINE void tapHostWide (const float* left, const float* right, double gain, float* tap,
                                       int numFrames) noexcept
{
    const int wide = numFrames & ~3;
    const Quad g = _mm256_set1_pd (gain);
    const Quad half = _mm256_set1_pd (0.5);
    for (int i = 0; i < wide; i += 4)
    {
        // Four floats widen straight into four doubles in order, so no reordering is needed here,
        // unlike with interleaved frames.
        const Quad l = _mm256_cvtps_pd (_mm_loadu_ps (left + i));
        const Quad y = right != nullptr
                           ? _mm256_mul_pd (_mm256_mul_pd (g, _mm256_add_pd (l, _mm256_cvtps_pd (_mm_loadu_ps (right + i)))), half)
                           : _mm256_mul_pd (g, l);
        _mm_storeu_ps (tap + i, _mm256_cvtpd_ps (y));
    }
    tapHostImpl (left + wide, right != nullptr ? right + wide : nullptr, gain, tap + wide, numFrames - wide);
}
} // namespace

// The same code in the three-operand encoding, with two frames or eight samples per register where the
// loop allows; no fused multiply-add.
namespace avx
{
KELTO_DSP_AVX void loadFrames (const float* left, const float* right, double* wet, double* dry,
                               int numFrames) noexcept
{
    loadFramesWide (left, right, wet, dry, numFrames);
}

KELTO_DSP_AVX void storeFrames (const double* wet, const double* dry, double gain, float* left, float* right,
                                int numFrames, double* outMax, double* inMax) noexcept
{
    storeFramesWide (wet, dry, gain, left, right, numFrames, outMax, inMax);
}
KELTO_DSP_AVX void scaleInPlace (float* left, float* right, double gain, int numFrames, double* inMax) noexcept
{
    inMax[0] = scaleChannelWide (left, gain, numFrames);
    inMax[1] = right != nullptr ? scaleChannelWide (right, gain, numFrames) : 0.0;
}

// Each chunk starts its vector loop afresh, so a chunk of 32 takes exactly four eight-sample
// steps, while a shorter last chunk may end in scaleChannelImpl.
KELTO_DSP_AVX void scaleChunks (float* left, float* right, double gain, int numFrames, int chunkFrames,
                                double* leftMaxima, double* rightMaxima) noexcept
{
    for (int start = 0, chunk = 0; start < numFrames; start += chunkFrames, ++chunk)
    {
        const int n = std::min (chunkFrames, numFrames - start);
        leftMaxima[chunk] = scaleChannelWide (left + start, gain, n);
        if (right != nullptr)
            rightMaxima[chunk] = scaleChannelWide (right + start, gain, n);
    }
}

KELTO_DSP_AVX void tapFrames (const double* frames, bool stereo, double gain, float* tap, int numFrames) noexcept
{
    tapFramesWide (frames, stereo, gain, tap, numFrames);
}

KELTO_DSP_AVX void tapHost (const float* left, const float* right, double gain, float* tap, int numFrames) noexcept
{
    tapHostWide (left, right, gain, tap, numFrames);
}
} // namespace avx

#endif

const HostFrameKernels& bestHostFrameKernels() noexcept
{
#if KELTO_DSP_AVX_CLONES
    // The table is a compile-time constant holding only addresses, so it can exist on a processor
    // without AVX as long as its functions are not called there.
    static constexpr HostFrameKernels avxKernels{avx::loadFrames,  avx::storeFrames, avx::scaleInPlace,
                                                 avx::scaleChunks, avx::tapFrames,   avx::tapHost,
                                                 "avx"};
    // This test has to come before the table is handed out, since AVX instructions fault on a
    // processor that lacks them.
    if (processorHasAvx())
        return avxKernels;
#endif
    return baselineHostFrameKernels();
}
} // namespace kelto::dsp
