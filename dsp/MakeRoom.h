#pragma once

#include "MakeRoomAnalyzer.h"
#include "MakeRoomSettings.h"

#include <vector>

namespace kelto::dsp
{
/** Drives the Make Room analyser inside the engine's chunk loop: switches it on and off without a gap, keeps
    the dry signal in line with it, and rebuilds it when the extra delay changes.

    Switching on lets the plain signal play while the analyser fills (its latency), then crossfades both the
    wet and the dry path to their delayed versions over about 5 ms; switching off, or a new extra delay,
    crossfades back before the analyser is reset or rebuilt. prepare sizes everything for the highest rate and
    extra delay it has been given so far; nothing else allocates. */
class MakeRoom
{
public:
    static constexpr int kMaxChannels = MakeRoomAnalyzer::kMaxChannels;
    static constexpr int kMaxFrames = 32; // the engine's chunk

    /** Sizes for rates up to highestRate and extra delays up to maxExtraDelay (allocating only when that is
        more than before), then sets up for sampleRate. */
    void prepare (double sampleRate, int numChannels, double highestRate, int maxExtraDelay);

    /** Stores the settings. A new extra delay rebuilds at once while inactive, or after fading out. */
    void setSettings (const MakeRoomSettings& newSettings) noexcept;

    /** Resets the analyser and goes inactive, so that a running Make Room starts again with its warm-up. */
    void reset() noexcept;

    /** One chunk of interleaved frames (channel 0, channel 1): wet is the equalised signal, dry the input;
        both are replaced by their Make Room versions while active. source is the chunk's mono source, or
        null for none. */
    void process (double* wet, double* dry, const double* source, int numFrames) noexcept;

    /** Whether Make Room wants a source this chunk; without one the caller may pass null. */
    bool isActive() const noexcept { return active || wanted(); }

    /** Delay Make Room puts on both paths while on or fading out, in engine samples; 0 when off. */
    int getLatency() const noexcept;

    const MakeRoomSettings& getSettings() const noexcept { return settings; }
    bool readCutDisplay (MakeRoomAnalyzer::CutDisplay& display) const noexcept
    {
        return analyzer.readCutDisplay (display);
    }
    float getDeepestCut() const noexcept { return analyzer.getDeepestCut(); }
    const MakeRoomAnalyzer& getAnalyzer() const noexcept { return analyzer; }

private:
    bool wanted() const noexcept { return settings.on && !pendingResetup && analyzer.isAllocated(); }
    void setup() noexcept;
    void start() noexcept;
    void crossfade (double* wet, double* dry, int numFrames, double fadeTarget) noexcept;
    void swapThroughDryDelay (double* dry, int numFrames) noexcept;

    MakeRoomAnalyzer analyzer;
    MakeRoomSettings settings;
    double sampleRate = 48000.0;
    int numChannels = 2;

    bool active = false;
    bool pendingResetup = false;
    int warmUp = 0;
    double fade = 0.0;
    double fadeStep = 1.0 / 240.0;

    // The dry signal, delayed like the analyser's output: interleaved frames, latency frames long.
    std::vector<double> dryDelay;
    int dryLength = 1;
    int dryPosition = 0;

    alignas (16) double output[2 * kMaxFrames]{};
};
} // namespace kelto::dsp
