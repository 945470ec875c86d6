#pragma once

namespace kelto::dsp
{
/** Follows a signal's overall loudness in dB, one analysis frame at a time. It rises smoothly (time
    constant 0.1 s), holds the level for 4 s once the signal drops, then sinks by 0.5 dB per second, never
    below its floor. A signal coming up out of silence is taken at once, so the first frames count. */
class LoudnessTracker
{
public:
    explicit LoudnessTracker (double floorDb) noexcept : floor (floorDb), value (floorDb) {}

    /** Frame period in seconds; sets the rise, hold and fall per frame. */
    void prepare (double framePeriod) noexcept;

    void reset() noexcept;

    void update (double loudnessDb) noexcept;

    double level() const noexcept { return value; }
    double floorDb() const noexcept { return floor; }

private:
    double floor;
    double value;
    int holdCounter = 0;

    double rise = 0.0;
    int holdFrames = 0;
    double fallPerFrame = 0.0;
};
} // namespace kelto::dsp
