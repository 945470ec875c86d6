#pragma once

#include "SectionRuntime.h"

namespace kelto::dsp
{
/** The per-sample loops of one chunk, on interleaved stereo frames: frame i is frames[2i] (channel 0) and
    frames[2i + 1] (channel 1), 16-byte aligned. The set exists for any x86-64 processor and in the
    three-operand vector encoding, which give bit-identical results because they perform the same multiplies
    and adds in the same order, and with fused multiply-adds, whose results are those of the same formulas
    rounded less often. */
struct ChunkKernels
{
    /** Runs both lanes through the sections in order, advancing coefficient ramps sample by sample. */
    void (*applyStereo) (SectionRuntime* const* sections, int numSections, double* frames,
                         int numFrames) noexcept;

    /** Runs one lane through the sections in order; the other lane and its runtimes are left alone. */
    void (*applyLane) (SectionRuntime* const* sections, int numSections, int lane, double* frames,
                       int numFrames) noexcept;

    /** Largest magnitude in either lane after one section whose coefficients do not ramp. The section's state
        advances but the filtered signal itself is not kept. */
    double (*stereoPeakThrough) (SectionRuntime& section, const double* frames, int numFrames) noexcept;

    /** The same for two sections (of two bands) on the same frames at once: peaks[0] for a, peaks[1] for b. */
    void (*stereoPeakThroughPair) (SectionRuntime& a, SectionRuntime& b, const double* frames, int numFrames,
                                   double* peaks) noexcept;

    const char* name;
};

/** Runs on every x86-64 processor. */
const ChunkKernels& baselineChunkKernels() noexcept;

/** The same set in the three-operand vector encoding, or null on a processor without one; bit-identical to
    the one above. */
const ChunkKernels* vectorChunkKernels() noexcept;

/** The set in the fused multiply-add encoding, or null on a processor without one. Each multiply-add rounds
    once where the other sets round twice, so its results differ from theirs in the last bits. */
const ChunkKernels* fusedChunkKernels() noexcept;

/** The fastest set this processor can run. */
const ChunkKernels& bestChunkKernels() noexcept;
} // namespace kelto::dsp
