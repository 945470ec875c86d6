#pragma once

#include <cstdint>

namespace kelto::dsp
{
/** A setting that glides to its target in equal steps, one step per chunk, and lands on it exactly. */
struct ParamSmoother
{
    double current = 0.0;
    double target = 0.0;
    double step = 0.0;
    std::int32_t remaining = 0;

    void jumpTo (double value) noexcept
    {
        current = target = value;
        step = 0.0;
        remaining = 0;
    }

    void jumpToTarget() noexcept { jumpTo (target); }

    /** Starts a glide of numSteps steps from wherever the value is now. A target equal to the present one
        changes nothing unless a glide is under way, which then restarts at full length. */
    void glideTo (double newTarget, int numSteps) noexcept
    {
        if (newTarget == target && remaining <= 0)
            return;

        if (numSteps < 1)
        {
            jumpTo (newTarget);
            return;
        }
        target = newTarget;
        remaining = numSteps;
        step = (target - current) / numSteps;
    }

    /** One chunk's step; true if the value moved. */
    bool advance() noexcept
    {
        if (remaining <= 0)
            return false;

        current += step;
        if (--remaining == 0)
            current = target;
        return true;
    }

    bool isMoving() const noexcept { return remaining > 0; }
};
} // namespace kelto::dsp
