#pragma once

// The vector helpers shared by the engine's per-sample loops: a pair of doubles (both channels of a frame,
// or two taps) in one 128-bit register on any x86-64 processor, plain code elsewhere, and the attributes
// that compile a loop a second time in the three-operand vector encoding. Everything here is inlined into
// each kernel, so that each kernel set gets its own instruction encoding.

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#include <xmmintrin.h>
#define KELTO_DSP_SSE2 1
#else
#define KELTO_DSP_SSE2 0
#endif

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KELTO_DSP_AVX_CLONES 1
#define KELTO_DSP_INLINE inline __attribute__ ((always_inline))
#define KELTO_DSP_AVX __attribute__ ((target ("avx")))
#define KELTO_DSP_AVX_INLINE inline __attribute__ ((always_inline, target ("avx")))
#define KELTO_DSP_AVX2 __attribute__ ((target ("avx2")))
#include <immintrin.h>
#else
#define KELTO_DSP_AVX_CLONES 0
#define KELTO_DSP_INLINE inline
#define KELTO_DSP_AVX
#define KELTO_DSP_AVX2
#endif

namespace kelto::dsp::simd
{
#if KELTO_DSP_SSE2
using Pair = __m128d;

KELTO_DSP_INLINE Pair load (const double* p) noexcept
{
    return _mm_load_pd (p);
}
KELTO_DSP_INLINE void store (double* p, Pair v) noexcept
{
    _mm_store_pd (p, v);
}
KELTO_DSP_INLINE Pair add (Pair a, Pair b) noexcept
{
    return _mm_add_pd (a, b);
}
KELTO_DSP_INLINE Pair sub (Pair a, Pair b) noexcept
{
    return _mm_sub_pd (a, b);
}
KELTO_DSP_INLINE Pair mul (Pair a, Pair b) noexcept
{
    return _mm_mul_pd (a, b);
}
KELTO_DSP_INLINE Pair zeroPair() noexcept
{
    return _mm_setzero_pd();
}

KELTO_DSP_INLINE Pair maxMagnitude (Pair peak, Pair v) noexcept
{
    return _mm_max_pd (peak, _mm_andnot_pd (_mm_set1_pd (-0.0), v));
}

KELTO_DSP_INLINE double largerLane (Pair v) noexcept
{
    return std::max (_mm_cvtsd_f64 (v), _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)));
}
#else
struct Pair
{
    double lane[2];
};

KELTO_DSP_INLINE Pair load (const double* p) noexcept
{
    return {{p[0], p[1]}};
}
KELTO_DSP_INLINE void store (double* p, Pair v) noexcept
{
    p[0] = v.lane[0], p[1] = v.lane[1];
}
KELTO_DSP_INLINE Pair add (Pair a, Pair b) noexcept
{
    return {{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1]}};
}
KELTO_DSP_INLINE Pair sub (Pair a, Pair b) noexcept
{
    return {{a.lane[0] - b.lane[0], a.lane[1] - b.lane[1]}};
}
KELTO_DSP_INLINE Pair mul (Pair a, Pair b) noexcept
{
    return {{a.lane[0] * b.lane[0], a.lane[1] * b.lane[1]}};
}
KELTO_DSP_INLINE Pair zeroPair() noexcept
{
    return {{0.0, 0.0}};
}

KELTO_DSP_INLINE Pair maxMagnitude (Pair peak, Pair v) noexcept
{
    return {{std::max (peak.lane[0], std::abs (v.lane[0])), std::max (peak.lane[1], std::abs (v.lane[1]))}};
}

KELTO_DSP_INLINE double largerLane (Pair v) noexcept
{
    return std::max (v.lane[0], v.lane[1]);
}
#endif

#if KELTO_DSP_AVX_CLONES
// 256-bit registers hold four lanes: two pairs side by side.
using Quad = __m256d;

KELTO_DSP_AVX_INLINE Quad combine (Pair low, Pair high) noexcept
{
    return _mm256_insertf128_pd (_mm256_castpd128_pd256 (low), high, 1);
}
KELTO_DSP_AVX_INLINE Pair lowHalf (Quad v) noexcept
{
    return _mm256_castpd256_pd128 (v);
}
KELTO_DSP_AVX_INLINE Pair highHalf (Quad v) noexcept
{
    return _mm256_extractf128_pd (v, 1);
}
#endif
} // namespace kelto::dsp::simd
