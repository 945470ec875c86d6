#pragma once

namespace kelto::dsp
{
/** The engine's loops over the host's own samples at either end of a chunk: into interleaved stereo frames
    of doubles and back, a chunk that only changes gain, and the mono tap of the equalised signal. Frame i is
    frames[2i] (channel 0) and frames[2i + 1] (channel 1), 16-byte aligned. As with the chunk kernels, the set
    exists for any x86-64 processor and in the three-operand vector encoding, with bit-identical results. */
struct HostFrameKernels
{
    /** Host samples into the wet and dry frames; without a right channel lane 1 becomes silence. */
    void (*loadFrames) (const float* left, const float* right, double* wet, double* dry,
                        int numFrames) noexcept;

    /** Wet frames times gain out to the host (right may be null), with the chunk's largest output and input
        magnitudes per lane for the meters. */
    void (*storeFrames) (const double* wet, const double* dry, double gain, float* left, float* right,
                         int numFrames, double* outMax, double* inMax) noexcept;

    /** A chunk that only changes gain, on the host's own samples in place (right may be null): every sample
        times gain in double precision, unless the gain is 1, and the chunk's largest input magnitude per
        channel. The same result as loading, scaling and storing the frames. */
    void (*scaleInPlace) (float* left, float* right, double gain, int numFrames, double* inMax) noexcept;

    /** The same over a whole block of chunks of chunkFrames (the last may be shorter): each chunk's largest
        input magnitude per channel goes into leftMaxima and rightMaxima (unused without a right channel). */
    void (*scaleChunks) (float* left, float* right, double gain, int numFrames, int chunkFrames, double* leftMaxima,
                         double* rightMaxima) noexcept;

    /** The mono tap of stereo frames, gain · (l + r) / 2 per frame, or gain · l of a mono engine's. */
    void (*tapFrames) (const double* frames, bool stereo, double gain, float* tap, int numFrames) noexcept;

    /** The same from host samples (right null for a mono engine), as the frames loaded from them would give. */
    void (*tapHost) (const float* left, const float* right, double gain, float* tap, int numFrames) noexcept;

    const char* name;
};

/** Runs on every x86-64 processor. */
const HostFrameKernels& baselineHostFrameKernels() noexcept;

/** The fastest set this processor can run. */
const HostFrameKernels& bestHostFrameKernels() noexcept;
} // namespace kelto::dsp
