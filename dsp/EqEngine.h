#pragma once

#include "BandSettings.h"
#include "BandState.h"
#include "ChannelMode.h"
#include "ChunkKernels.h"
#include "FilterDesign.h"
#include "HostFrameKernels.h"
#include "MakeRoom.h"
#include "MakeRoomSettings.h"
#include "OutputStage.h"
#include "SoloMix.h"

namespace kelto::dsp
{
/** Global settings the processor reads from its global parameters before every block. */
struct GlobalSettings
{
    double outGainDb = 0.0;
    double gainScale = 1.0; // 1.0 is 100 %
    bool autoGain = false;
    bool invertPolarity = false;
    bool delta = false;
};

/** The equaliser proper: 24 bands in double precision on chunks of 32 samples.
    Every call happens on the audio thread; nothing here allocates, locks or waits, except prepare when it
    is given a higher rate or a longer extra delay than ever before (the processor's own prepare does that
    first, on the message thread, so that later prepares for another oversampling factor allocate nothing). */
class EqEngine
{
public:
    static constexpr int kChunkSize = 32;
    static constexpr int kNumBands = 24;
    static_assert (kChunkSize <= MakeRoom::kMaxFrames);
    static_assert (kChunkSize <= SoloMix::kMaxFrames);

    EqEngine() = default;

    /** sampleRate is the rate the engine runs at (host rate × oversampling factor). */
    void prepare (double sampleRate, int numChannels, double highestRate, int maxExtraDelay);
    void reset();

    void setBand (int band, const BandSettings& settings);
    void setGlobal (const GlobalSettings& settings);
    void setMakeRoom (const MakeRoomSettings& settings);

    /** Processes the channels in place. sidechain may be null; makeRoomSource (mono) may be null;
        postMonoOut, when given, receives numSamples of the equalised mono signal. */
    void process (float* const* channels, int numChannels, int numSamples, const float* const* sidechain,
                  int numSidechainChannels, const float* makeRoomSource, float* postMonoOut) noexcept;

    /** Clears the Make Room analysis so that it starts again with its warm-up. */
    void resetMakeRoom() noexcept;

    /** Latency that Make Room adds while it is on (or still fading out), in engine samples: N + 2·H + the
        extra delay of the analyser in force. The processor reports it divided by the oversampling factor. */
    int getMakeRoomLatency() const noexcept { return makeRoom.getLatency(); }

    /** Make Room's cut in dB (0 or negative) at 64 points q, at 30 × (2000/3)^(q/63) Hz (30 Hz to 20 kHz),
        and its deepest cut, from one analysis hop: a copy for any thread, false when it could not be
        taken whole (see MakeRoomAnalyzer::readCutDisplay). */
    bool readMakeRoomCut (MakeRoomAnalyzer::CutDisplay& cut) const noexcept { return makeRoom.readCutDisplay (cut); }

    /** Make Room's deepest cut over all bands in dB (0 or negative). */
    float getMakeRoomDeepestCut() const noexcept { return makeRoom.getDeepestCut(); }

    /** Make Room's analyser (band layout, per-band cuts) for inspection. */
    const MakeRoomAnalyzer& getMakeRoomAnalyzer() const noexcept { return makeRoom.getAnalyzer(); }

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }

    /** Chunks a band setting takes to glide to a new value (about 25 ms). */
    int getSmoothingSteps() const noexcept { return smoothingSteps; }

    // Values for the editor. They are written chunk by chunk on the audio thread; the processor copies them
    // into its display snapshot after each block.
    float getDisplayAutoGainDb() const noexcept { return output.displayAutoGainDb(); }
    float getDisplayOutPeakDb (int channel) const noexcept { return output.displayOutPeakDb (channel); }
    float getDisplayInPeakDb (int channel) const noexcept { return output.displayInPeakDb (channel); }
    float getDisplayDynamicGainDb (int band) const noexcept;
    float getDisplayOverThresholdDb (int band) const noexcept;

    /** The filter a band is heard through now: smoothed settings, gain scale and dynamic gain included. */
    const BiquadCascade& getBandCascade (int band) const noexcept;

    /** A band's working section (coefficients in force, ramp and state) for inspection. */
    const SectionRuntime& getBandSectionRuntime (int band, int section) const noexcept;

    /** Linear output gain in force (the ramp's present value). */
    double getOutputGain() const noexcept { return output.outputGain(); }

    /** Dynamic bands take their level's logarithm and their gain's tanh from the library instead of the
        faster versions, which differ from it in the last bits only. For comparisons. */
    void useExactDynamics (bool exact) noexcept;

    /** Filters chunk by chunk even while the chain stands still, instead of runs of chunks at once (the same
        arithmetic on every frame). For comparisons. */
    void useSteadyRuns (bool steadyRuns) noexcept { steadyRunsAllowed = steadyRuns; }

    /** Runs the per-sample loops with this set instead of the fastest one. For comparisons. */
    void useKernels (const ChunkKernels& set) noexcept { kernels = &set; }

    /** Which per-sample kernels this engine runs ("fma", "avx" or "baseline"). */
    const char* getKernelName() const noexcept { return kernels->name; }

private:
    /** Where this chunk's sidechain comes from; it is converted only if a band asks for it. */
    struct ChunkSidechain
    {
        const float* const* channels = nullptr;
        int numChannels = 0;
        int offset = 0;
        bool loaded = false;
    };

    bool onlyScales() const noexcept;
    void scaleChunk (float* const* channels, int hostChannels, int offset, int numFrames, float* monoTap) noexcept;
    void scaleBlock (float* const* channels, int hostChannels, int numSamples, float* monoTap) noexcept;
    bool onlyFilters() const noexcept;
    void filterSteadily (float* const* channels, int hostChannels, int offset, int numFrames, float* monoTap) noexcept;
    static constexpr int kChunksAtOnce = 64; // chunks scaled per kernel call while the gain stays
    void loadChunk (float* const* channels, int hostChannels, int offset, int numFrames) noexcept;
    const double* sidechainFrames (int numFrames) noexcept;
    double runChunk (int numFrames, const float* makeRoomSource, float* monoTap) noexcept;
    void writeChunk (float* const* channels, int hostChannels, int offset, int numFrames,
                     double gain) noexcept;

    void listBandsToVisit() noexcept;
    void measureDetectorsInPairs (int numFrames) noexcept;
    void visitBands (int numFrames) noexcept;
    void updateBand (BandState& band, int numFrames) noexcept;
    bool advanceSmoothers (BandState& band) noexcept;
    void redesignMainFilter (BandState& band, int numFrames, bool fullUpdate) noexcept;
    void placeBand (BandFilter& filter, ChannelMode mode, int numFrames) noexcept;

    void queueBothChannels (BandFilter& filter) noexcept;
    void flushQueuedSections (int numFrames) noexcept;
    void filterLane (BandFilter& filter, int lane, int numFrames) noexcept;
    void toLeftRight() noexcept;
    void toMidSide (int numFrames) noexcept;

    void updateAutoGain() noexcept;
    double meanResponseOf (BandState& band) noexcept;
    void writeMonoTap (float* tap, int numFrames, double gain) const noexcept;
    void applyMakeRoom (int numFrames, const float* makeRoomSource) noexcept;
    const double* makeRoomSourceFrames (int numFrames, const float* linkedSource) noexcept;
    void subtractDry (int numFrames) noexcept;

    double logFrequencyOf (double frequency) const noexcept;
    static double logQOf (double q) noexcept;
    void jumpSmoothers (BandState& band) const noexcept;

    double sampleRate = 48000.0;
    int numChannels = 2;
    int smoothingSteps = 40;
    const ChunkKernels* kernels = &bestChunkKernels();
    const HostFrameKernels* hostKernels = &bestHostFrameKernels();

    BandState bands[kNumBands];
    GlobalSettings global;
    MakeRoom makeRoom;
    OutputStage output;
    SoloMix soloMix;
    MeanResponseGrid meanResponseGrid = makeMeanResponseGrid (48000.0);
    bool autoGainDirty = true;
    bool midSide = false;
    bool soloChunk = false;

    // Interleaved stereo frames: sample 2i is channel 0, 2i + 1 channel 1. A mono engine keeps channel 1 at
    // zero, so that its filters can run on the same two-lane path and leave that lane silent.
    alignas (16) double wet[2 * kChunkSize]{};
    alignas (16) double dry[2 * kChunkSize]{};
    alignas (16) double sidechain[2 * kChunkSize]{};
    alignas (16) double detectorScratch[2 * kChunkSize]{};
    alignas (16) double sourceFrames[kChunkSize]{}; // Make Room's mono source

    // Runs of chunks filtered at once while the chain stands still, interleaved the same way.
    static constexpr int kSteadyFrames = 8 * kChunkSize;
    alignas (16) double steadyWet[2 * kSteadyFrames]{};
    alignas (16) double steadyDry[2 * kSteadyFrames]{};
    ChunkSidechain chunkSidechain;

    // The bands a chunk has to look at, in index order: the active ones and those that were active in the
    // last chunk. The list is made again when a band switches on or off.
    int bandsToVisit[kNumBands]{};
    int numBandsToVisit = 0;
    bool bandListStale = true;

    // Set by a chunk in which every band only filtered both channels and none moved; cleared by any change.
    bool steadyChain = false;
    bool steadyRunsAllowed = true;
    int steadyQueueLength = 0;

    // Sections of consecutive stereo bands waiting to run together in one pass over the chunk.
    SectionRuntime* queuedSections[kNumBands * BiquadCascade::kMaxSections]{};
    int numQueuedSections = 0;
};
} // namespace kelto::dsp
