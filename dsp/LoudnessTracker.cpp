/*
 * Each update takes the first branch that applies: jump up from the floor, smoothed rise, hold
 * countdown or linear fall; prepare must run first, because the rates start at zero.
 */
#include "LoudnessTracker.h"

#include <algorithm>
#include <cmath>

namespace kelto::dsp
{
void LoudnessTracker::prepare (double framePeriod) noexcept
{
    // A 10 ms frame gives a rise of 0.095, 400 hold frames and a fall of 0.005 dB.
    rise = 1.0 - std::exp (-10.0 * framePeriod);
    holdFrames = static_cast<int> (4.0 / framePeriod);
    fallPerFrame = 0.5 * framePeriod;
}

void LoudnessTracker::reset() noexcept
{
    value = floor;
    holdCounter = 0;
}

void LoudnessTracker::update (double loudnessDb) noexcept
{
    const bool comingOutOfSilence = value <= floor && loudnessDb > floor;
    if (comingOutOfSilence)
    {
        value = loudnessDb;
        holdCounter = holdFrames;
    }
    else if (loudnessDb > value)
    {
        value += (loudnessDb - value) * rise;
        holdCounter = holdFrames;
    }
    else if (holdCounter > 0)
    {
        --holdCounter;
    }
    else
    {
        value = std::max (value - fallPerFrame, floor);
    }
}
} // namespace kelto::dsp
