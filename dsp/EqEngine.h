#pragma once

#include "BandSettings.h"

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

/** Make Room settings the processor reads before every block. */
struct MakeRoomSettings
{
    bool on = false;
    bool useLinkSource = false;
    int extraDelay = 0; // engine samples
    double depthDb = 8.0;
    double sensitivityDb = 0.0;
    double attackMs = 8.0;
    double releaseMs = 180.0;
    double lowHz = 80.0;
    double highHz = 12000.0;
};

/** The equaliser proper: 24 bands in double precision on chunks of 32 samples.
    Every call happens on the audio thread; nothing here allocates after construction. */
class EqEngine
{
public:
    static constexpr int kChunkSize = 32;
    static constexpr int kNumBands = 24;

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

    /** Latency that Make Room adds while it is on, in engine samples. */
    int getMakeRoomLatency() const noexcept { return 0; }

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }

private:
    double sampleRate = 48000.0;
    int numChannels = 2;
    BandSettings bands[kNumBands];
    GlobalSettings global;
    MakeRoomSettings makeRoom;
};
} // namespace kelto::dsp
