#pragma once

// Helpers shared by the benchmark programs: flushing denormals as the processor does, callgrind
// collection around the timed loops only, and the frame counts callgrind's totals are read against.
//
// Instructions per frame: run one case under callgrind, which then collects only the timed loops,
//   valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file=cg.out BENCH --benchmark_filter=CASE
// and divide the collected Ir (callgrind_annotate cg.out) by the case's cg_frames counter;
// bench/instructions-per-frame does both.

#include <map>
#include <string>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif
#endif
#ifndef CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_TOGGLE_COLLECT
#endif

namespace zarvo::bench
{
/** The processor runs the engine with denormals flushed to zero; so do the benchmarks. */
class FlushDenormals
{
public:
#if defined(__SSE__) || defined(_M_X64)
    FlushDenormals() : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr (saved); }

private:
    unsigned saved;
#endif
};

/** Frames processed inside timed loops so far, per case: what callgrind collected its count over. */
inline double& timedFramesOf (const std::string& name)
{
    static std::map<std::string, double> frames;
    return frames[name];
}
} // namespace zarvo::bench
