#pragma once

#include "BandSettings.h"
#include "ChunkKernels.h"
#include "FilterDesign.h"
#include "SectionRuntime.h"

#include <atomic>

namespace kelto::dsp
{
/** The level follower of one dynamic band: measures the band's region of its input or of the sidechain
    once per chunk and turns the overshoot above the threshold into a gain in dB for the next design. */
class BandDynamics
{
public:
    static constexpr double kDetectorQMin = 0.3;
    static constexpr double kDetectorQMax = 12.0;
    static constexpr double kSilentDb = -120.0;
    static constexpr double kDisplayOverFloorDb = -60.0;

    void prepare (double sampleRate) noexcept;

    /** Engine reset: envelope and average back to silence, no gain, detector state cleared. */
    void reset() noexcept;

    /** The band was switched on: start measuring from silence. */
    void restart() noexcept;

    /** The band was switched off. */
    void silenceGain() noexcept;

    /** Dynamics were switched off: the band goes back to its static gain. */
    void disable() noexcept;

    /** The band's shape, slope, frequency or Q changed: design the detector again before its next use. */
    void invalidateDetector() noexcept { detectorDirty = true; }

    /** Runs one chunk. sourceFrames are interleaved stereo frames (the chunk's input or the sidechain);
        scratchFrames is room for one chunk of frames. Returns the dynamic gain in dB. */
    double run (const BandSettings& settings, const double* sourceFrames, int numFrames, int numChannels,
                double* scratchFrames, const ChunkKernels& kernels) noexcept;

    /** The detector section when the band measures both channels through it (a stereo band with a
        band-limited detector), so that the engine can measure two such bands at once; null otherwise.
        Designs the detector first if it is due. */
    SectionRuntime* stereoDetector (const BandSettings& settings) noexcept;

    /** The rest of a chunk's run, from a peak the engine measured through stereoDetector. */
    double follow (const BandSettings& settings, double peak, int numFrames) noexcept;

    /** The level and the saturating gain by the library's log10 and tanh instead of the faster ones (whose
        results are within a few units in the last place of them). For comparisons. */
    void useExactArithmetic (bool exact) noexcept { exactArithmetic = exact; }

    double gainDb() const noexcept { return dynamicGainDb; }
    double envelope() const noexcept { return envelopeDb; }
    double autoThresholdAverage() const noexcept { return autoThresholdAvgDb; }
    /** What an editor shows: written by the audio thread, read on the editor's. */
    float displayGainDb() const noexcept { return displayGain.load (std::memory_order_relaxed); }
    float displayOverDb() const noexcept { return displayOver.load (std::memory_order_relaxed); }
    const BiquadCascade& detectorCascade() const noexcept { return detector; }

private:
    void designDetectorIfNeeded (const BandSettings& settings) noexcept;
    double measurePeak (const BandSettings& settings, const double* sourceFrames, int numFrames,
                        int numChannels, double* scratchFrames, const ChunkKernels& kernels) noexcept;
    void followLevel (double levelDb, const BandSettings& settings, int numFrames) noexcept;
    double thresholdDb (const BandSettings& settings) const noexcept;

    /** exp(-dt / seconds) for a chunk of numFrames, remembered for the last chunk length and time. */
    struct Decay
    {
        int frames = -1;
        double seconds = 0.0;
        double value = 0.0;
    };

    double decay (Decay& memo, int numFrames, double seconds) noexcept;
    double averageWeight (int numFrames) noexcept;

    double sampleRate = 48000.0;
    BiquadCascade detector;
    SectionRuntime detectorRuntime;
    bool detectorDirty = true;

    double envelopeDb = kSilentDb;
    double autoThresholdAvgDb = kSilentDb;
    double dynamicGainDb = 0.0;
    std::atomic<float> displayGain { 0.0f };
    std::atomic<float> displayOver { static_cast<float> (kDisplayOverFloorDb) };

    bool exactArithmetic = false;
    Decay attackDecay;
    Decay releaseDecay;
    int averageWeightFrames = -1;
    double averageWeightValue = 0.0;
};
} // namespace kelto::dsp
