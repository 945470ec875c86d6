#pragma once

#include "AlignedBuffer.h"
#include "LoudnessTracker.h"
#include "MakeRoomBands.h"
#include "MakeRoomSettings.h"
#include "RealFft.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace kelto::dsp
{
/** Short-time Fourier analysis and resynthesis of the own track against a source signal.

    Both signals are measured in MakeRoomBands' bands every hop (a quarter of the FFT size). The own signal
    runs extraDelay + 2 hops behind the source, so the source's level can gate a cut before the masked own
    sound arrives. Where the own track comes close to or above the source, each measured against its own
    loudness, the band is cut by up to the depth; the cut is smoothed by attack and release and resynthesised
    by overlap-add with a sine window. With nothing cut the output is the input delayed by latency().

    allocate runs on the message thread; everything else is real-time safe. */
class MakeRoomAnalyzer
{
public:
    static constexpr int kMaxChannels = 2;
    static constexpr int kHistoryFrames = 5;
    static constexpr int kDisplayPoints = MakeRoomBands::kDisplayPoints;

    MakeRoomAnalyzer() = default;
    MakeRoomAnalyzer (const MakeRoomAnalyzer&) = delete;
    MakeRoomAnalyzer& operator= (const MakeRoomAnalyzer&) = delete;

    /** Sizes rings and tables and plans the FFTs for every rate up to highestRate and extra delays up to
        maxExtraDelay. Does nothing when those are covered already, so it is free to call again. */
    void allocate (double highestRate, int maxExtraDelay);

    bool isAllocated() const noexcept { return capacityOrder > 0; }
    bool covers (double sampleRate) const noexcept;
    int getExtraDelayCapacity() const noexcept { return capacityExtraDelay; }

    /** The largest latency the allocated rings allow. */
    int getLatencyCapacity() const noexcept;

    /** Geometry for this rate and channel count (recomputed only when they change) and the own-signal delay
        for this extra delay (clamped to the capacity); then a reset. Allocates nothing. */
    void setup (double sampleRate, int numChannels, int extraDelay) noexcept;

    void setRange (double lowHz, double highHz) noexcept;

    /** Clears every ring, level, tracker and cut. */
    void reset() noexcept;

    /** Runs numFrames samples through: frames holds interleaved pairs (channel 0, channel 1) and receives
        the output; source is the mono source signal, or null for silence. */
    void process (double* frames, const double* source, int numFrames,
                  const MakeRoomSettings& settings) noexcept;

    /** Whether the own track's next frame is worked out over the hop before it is due (the default) or all
        at the hop, as the same arithmetic in one go. For comparisons. */
    void setAnalysesAhead (bool ahead) noexcept { analysesAhead = ahead; }

    /** Delay from input to output in samples: N + 2·H + extraDelay. */
    int getLatency() const noexcept { return fftSize + delayLength; }

    int getExtraDelay() const noexcept { return delayLength - 2 * hop; }
    int getFftSize() const noexcept { return fftSize; }

    /** The cut in dB (0 or negative) at the 64 display points from 30 Hz to 20 kHz, and the deepest
        cut, all from the same analysis hop. */
    struct CutDisplay
    {
        std::array<float, kDisplayPoints> profile {};
        float deepest = 0.0f;
    };

    /** Copies the last hop's cut, for any thread: the audio thread publishes a hop while an editor
        may be reading the one before. False when every attempt met a hop being written (an audio
        thread switched out halfway through one): the copy may then mix two hops. */
    bool readCutDisplay (CutDisplay& display) const noexcept;
    float getDeepestCut() const noexcept { return deepestCut.load (std::memory_order_relaxed); }

    const MakeRoomBands& getBands() const noexcept { return bands; }

    /** A band's smoothed cut in dB (0 or positive), for inspection. */
    double getBandCut (int band) const noexcept { return cuts[static_cast<std::size_t> (band)]; }

private:
    using BandValues = std::array<double, MakeRoomBands::kMaxBands>;

    void pushSamples (double* frames, const double* source, int numFrames) noexcept;
    void noteSourceSilence (const double* source, int numFrames) noexcept;
    void analyseFrame (const MakeRoomSettings& settings) noexcept;
    void analyseSource() noexcept;
    int nextOwnStepAt() const noexcept;
    void takeOwnStep() noexcept;
    void windowNextOwnFrame (int channel) noexcept;
    void followOwnPower() noexcept;
    void spreadOwnPower() noexcept;
    void followOwnLoudness() noexcept;
    void updateCuts (const MakeRoomSettings& settings) noexcept;
    double targetCut (int band, const MakeRoomSettings& settings) const noexcept;
    void publishDisplay() noexcept;
    void writeCutDisplay (const CutDisplay& display) noexcept;
    void resynthesise() noexcept;

    void windowRing (const double* ring, double* frame) const noexcept;
    void overlapAdd (double* ring, const double* frame, const std::vector<double>& scaledWindow) const noexcept;
    double interpolateBands (const BandValues& values, const MakeRoomBands::Position& at) const noexcept;

    // Capacity, set by allocate.
    int capacityOrder = 0;
    int capacityExtraDelay = -1;
    RealFft fft;
    MakeRoomBands bands;

    // Geometry in force.
    double sampleRate = 0.0;
    int numChannels = 0;
    int fftSize = 0;
    int hop = 1;
    int mask = 0;
    int delayLength = 0;
    double framePeriod = 0.0;
    double powerScale = 0.0;
    double ownSmoothing = 0.0;
    double lowHz = 80.0;
    double highHz = 12000.0;

    // Rings and positions.
    std::vector<double> inputDelay[kMaxChannels];
    std::vector<double> analysisRing[kMaxChannels];
    std::vector<double> outputRing[kMaxChannels];
    std::vector<double> sourceRing;
    std::vector<double> window;
    std::vector<double> halfWindow;    // 0.5 · window: the overlap-add of an analysed frame
    std::vector<double> inverseWindow; // 0.5 / N · window: the overlap-add of an inverse transform
    std::vector<double> binGain;
    int position = 0;
    int delayPosition = 0;
    int hopCounter = 0;
    static constexpr int kOwnSteps = 4; // channel 0's transform, channel 1's, the band powers, their spread
    int ownStep = 0;                    // steps taken towards the own frame due at the hop's end
    bool analysesAhead = true;
    int sourceZeroRun = 0; // the newest source samples that are zero, up to a window
    double silentPowerDb = 0.0;

    // FFT work arrays.
    AlignedBuffer ownFrame[kMaxChannels];
    AlignedBuffer ownBins[kMaxChannels];
    AlignedBuffer sourceFrame;
    AlignedBuffer sourceBins;
    AlignedBuffer binPower;  // per bin, the power the bands add up
    AlignedBuffer binShares; // its shares of the bands, scratch
    AlignedBuffer resynthesis;

    // Per band.
    std::array<BandValues, kHistoryFrames> sourceHistory{};
    BandValues sourceHeld{};
    BandValues sourceTwoAgo{};
    BandValues ownPower{};
    BandValues ownSpread{};
    BandValues targetCuts{};
    BandValues cuts{};
    BandValues bandPower{};
    BandValues bandGain{};
    int historyIndex = 0;
    bool cutting = false;

    LoudnessTracker sourceLoudness{-40.0};
    LoudnessTracker ownLoudness{-60.0};

    // Written by the audio thread inside an odd sequence number (a sequence lock), read anywhere.
    std::atomic<std::uint32_t> cutSequence { 0 };
    std::array<std::atomic<float>, kDisplayPoints> cutProfile {};
    std::atomic<float> deepestCut { 0.0f };
};
} // namespace kelto::dsp
