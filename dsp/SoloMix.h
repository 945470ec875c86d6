#pragma once

#include "BandState.h"
#include "ChunkKernels.h"

namespace kelto::dsp
{
/** What band solo lets one hear: the sum of each soloed band's slice of the input (its channel, or mid or
    side), each through a listen filter around the band. Audio thread; the filters are designed again only
    when their band changed. */
class SoloMix
{
public:
    static constexpr int kMaxFrames = 32; // the engine's chunk

    /** Replaces wet (interleaved frames) with the sum of the active soloed bands' slices of dry. */
    void replace (BandState* bands, int numBands, const double* dry, double* wet, int numFrames, int numChannels,
                  double sampleRate, const ChunkKernels& kernels) noexcept;

private:
    void addBand (BandState& band, const double* dry, double* wet, int numFrames, int numChannels, double sampleRate,
                  const ChunkKernels& kernels) noexcept;

    alignas (16) double scratch[2 * kMaxFrames]{};
};
} // namespace kelto::dsp
