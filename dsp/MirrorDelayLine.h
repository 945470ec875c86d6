#pragma once

#include "DelayRing.h"

namespace kelto::dsp
{
/** The two-channel delay that keeps a track in line with the instances following it. Unlike
    DelayLine, a change of delay crossfades from the old to the new read position so that the
    output never jumps. Works in place on the host channels. */
class MirrorDelayLine
{
public:
    static constexpr int kMaxChannels = DelayRing::kMaxChannels;

    /** Resizes every channel (message thread), clears it and sets delay 0 with no crossfade running. */
    void setSize (int samplesPerChannel);

    /** Zeroes the ring and returns to delay 0 with the crossfade finished. */
    void clear() noexcept;

    /** Crossfade progress per sample; the processor uses a quarter of its bypass ramp (5 ms). */
    void setCrossfadeStep (float stepPerSample) noexcept { crossfadeStep = stepPerSample; }

    /** True while delay 0 is in force and no crossfade is running: the output equals the input. */
    bool isTransparent() const noexcept { return delay == 0 && crossfade >= 1.0f; }

    int getDelay() const noexcept { return delay; }

    /** Delays the channels in place by newDelay (clamped to 0 .. size − 1), crossfading from the
        previous delay when it changed. */
    void process (float* const* channels, int numChannels, int numSamples, int newDelay) noexcept;

    /** Records the channels without delaying them, so that a delay switched on later starts from the
        signal's own past rather than from stale audio. Call instead of process while transparent. */
    void write (const float* const* channels, int numChannels, int numSamples) noexcept;

private:
    void delaySteadily (float* const* channels, int numChannels, int numSamples) noexcept;
    void crossfadeSampleBySample (float* const* channels, int numChannels, int numSamples) noexcept;

    DelayRing ring;
    int delay = 0;
    int previousDelay = 0;
    float crossfade = 1.0f;
    float crossfadeStep = 1.0f / 240.0f;
};
} // namespace kelto::dsp
