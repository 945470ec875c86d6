#pragma once

namespace kelto::dsp
{
/** The plug-in's own bypass: a linear crossfade between the processed and the delayed dry signal
    over 20 ms (at least 64 samples), so that switching never clicks. */
class SoftBypass
{
public:
    /** Sets the ramp for the sample rate and jumps to the given state without a fade. */
    void prepare (double sampleRate, bool bypassed) noexcept;

    float getMix() const noexcept { return mix; }
    float getStep() const noexcept { return step; }

    /** True once the bypass is on and the fade has reached the dry signal. */
    bool isFullyBypassed (bool bypassed) const noexcept { return bypassed && mix >= 1.0f; }

    /** True while the output still contains dry signal or a fade is running. */
    bool needsMixing (bool bypassed) const noexcept { return mix != target (bypassed) || mix > 0.0f; }

    /** Moves the mix towards the bypass state by one step per sample and writes
        dry × mix + processed × (1 − mix) into the processed channels. */
    void apply (float* const* processed, const float* const* dry, int numChannels, int numSamples,
                bool bypassed) noexcept;

private:
    static float target (bool bypassed) noexcept { return bypassed ? 1.0f : 0.0f; }

    float mix = 0.0f;
    float step = 1.0f / 960.0f;
};
} // namespace kelto::dsp
