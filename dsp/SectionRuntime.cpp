/*
 * Coefficients are kept per lane as a current set, a target set and a per-sample increment, with a
 * counter of the ramp samples left. Setting or ramping one lane leaves the other untouched, and
 * only restart and clearState erase the filter memory.
 */
#include "SectionRuntime.h"

namespace kelto::dsp
{
namespace
{
void copyInto (double (&lanes)[SectionRuntime::kNumCoefficients][2], int lane, const Biquad& s) noexcept
{
    lanes[SectionRuntime::kB0][lane] = s.b0;
    lanes[SectionRuntime::kB1][lane] = s.b1;
    lanes[SectionRuntime::kB2][lane] = s.b2;
    lanes[SectionRuntime::kA1][lane] = s.a1;
    lanes[SectionRuntime::kA2][lane] = s.a2;
}
} // namespace

SectionRuntime::SectionRuntime() noexcept
{
    // The arrays have no initialisers of their own, so every one must be filled here.
    for (int lane = 0; lane < 2; ++lane)
    {
        copyInto (current, lane, Biquad{});
        copyInto (target, lane, Biquad{});
        for (auto& pair : increment)
            pair[lane] = 0.0;
        rampCounter[lane] = 0;
    }
    clearState();
}

void SectionRuntime::setCoefficients (int lane, const Biquad& section) noexcept
{
    copyInto (current, lane, section);
    copyInto (target, lane, section);
    // A zero counter marks the lane as settled, which also ends a ramp under way; its old
    // increments stay in place.
    rampCounter[lane] = 0;
}

void SectionRuntime::rampTo (int lane, const Biquad& section, int numSamples) noexcept
{
    if (numSamples <= 0)
    {
        setCoefficients (lane, section);
        return;
    }
    copyInto (target, lane, section);
    // The glide starts from the current values, so a new target during a ramp causes no jump. A
    // coefficient going from 1.0 to 0.5 over 64 samples moves by −0.0078125 each.
    for (int k = 0; k < kNumCoefficients; ++k)
        increment[k][lane] = (target[k][lane] - current[k][lane]) / numSamples;
    rampCounter[lane] = numSamples;
}

void SectionRuntime::restart (int lane, const Biquad& section) noexcept
{
    setCoefficients (lane, section);
    z1[lane] = 0.0;
    z2[lane] = 0.0;
}

void SectionRuntime::clearState() noexcept
{
    z1[0] = z1[1] = 0.0;
    z2[0] = z2[1] = 0.0;
}

Biquad SectionRuntime::currentSection (int lane) const noexcept
{
    return {current[kB0][lane], current[kB1][lane], current[kB2][lane], current[kA1][lane],
            current[kA2][lane]};
}
} // namespace kelto::dsp
