#pragma once

#include <atomic>

namespace kelto::dsp
{
/** The engine's gain staging after the band chain: output gain with its ramp, the automatic level
    compensation, and the input and output peak meters. The audio thread writes the display values
    (the meters, the compensation in dB) and an editor reads them on its own thread: they are atomics. */
class OutputStage
{
public:
    static constexpr double kAutoGainLimitDb = 24.0;
    static constexpr double kMeterFloor = 1e-12;

    void prepare (double sampleRate) noexcept;

    /** A new output gain glides there over max(smoothingSteps / 2, 2) chunks. */
    void setOutputGainDb (double gainDb, int smoothingSteps) noexcept;

    /** One chunk's step of the output-gain ramp. */
    void advanceOutputGain() noexcept;

    /** The compensation for a summed mean band response, or none when switched off. */
    void setAutoGainFromMeanResponse (double sumDb, bool enabled) noexcept;

    /** Linear gain applied to this chunk: compensation times output gain. */
    double chunkGain() const noexcept { return autoGainLinear * outGainCurrent; }

    double outputGain() const noexcept { return outGainCurrent; }
    double autoGainDb() const noexcept { return autoGain; }
    float displayAutoGainDb() const noexcept { return displayAutoGain.load (std::memory_order_relaxed); }

    /** Whether the output gain has arrived where it glides to: chunkGain stays as it is. */
    bool isGainSteady() const noexcept { return outGainRemaining <= 0; }

    /** Meters rise at once to a chunk's peak and fall with a 0.3 s time constant. */
    void updateMeters (int channel, double outMax, double inMax, int numFrames) noexcept;

    /** The same for the chunks of a block that only scaled its input by gain: chunk k of chunkFrames (the
        last may be shorter) had the largest input inMaxima[k], and so the largest output inMaxima[k] · |gain|. */
    void updateMetersOverChunks (int channel, const double* inMaxima, double gain, int numFrames,
                                 int chunkFrames) noexcept;
    void resetMeters() noexcept;

    /** Meter values in dB; the conversion happens here, on the reading side, instead of in every chunk. */
    float displayOutPeakDb (int channel) const noexcept;
    float displayInPeakDb (int channel) const noexcept;

private:
    double meterFall (int numFrames) noexcept;

    double sampleRate = 48000.0;
    double outGainCurrent = 1.0;
    double outGainTarget = 1.0;
    double outGainStep = 0.0;
    int outGainRemaining = 0;

    double autoGain = 0.0;
    double autoGainLinear = 1.0;
    std::atomic<float> displayAutoGain { 0.0f };

    std::atomic<double> outPeak[2] { 0.0, 0.0 };
    std::atomic<double> inPeak[2] { 0.0, 0.0 };
    int meterFallFrames = -1;
    double meterFallValue = 0.0;
};
} // namespace kelto::dsp
