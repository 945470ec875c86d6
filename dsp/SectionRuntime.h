#pragma once

#include "FilterDesign.h"

#include <cstdint>

namespace kelto::dsp
{
/** One biquad section at work on the engine's two channels: every [2] array holds channel 0 in lane 0
    and channel 1 in lane 1, so that one vector instruction serves both channels. Transposed direct form II;
    the coefficients may glide per sample towards a target over a given number of samples. */
struct alignas (16) SectionRuntime
{
    static constexpr int kB0 = 0;
    static constexpr int kB1 = 1;
    static constexpr int kB2 = 2;
    static constexpr int kA1 = 3;
    static constexpr int kA2 = 4;
    static constexpr int kNumCoefficients = 5;

    double current[kNumCoefficients][2];
    double target[kNumCoefficients][2];
    double increment[kNumCoefficients][2];
    double z1[2];
    double z2[2];
    std::int32_t rampCounter[2];

    SectionRuntime() noexcept;

    /** Coefficients take effect at once; the filter state is kept. */
    void setCoefficients (int lane, const Biquad& section) noexcept;

    /** Coefficients glide from where they are to the section over numSamples samples; state is kept. */
    void rampTo (int lane, const Biquad& section, int numSamples) noexcept;

    /** Coefficients take effect at once and the filter starts from silence. */
    void restart (int lane, const Biquad& section) noexcept;

    void clearState() noexcept;

    bool isStatic() const noexcept { return rampCounter[0] == 0 && rampCounter[1] == 0; }

    Biquad currentSection (int lane) const noexcept;
};
} // namespace kelto::dsp
