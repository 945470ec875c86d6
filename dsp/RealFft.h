#pragma once

struct fftw_plan_s;

namespace kelto::dsp
{
/** Forward and inverse real FFTs of the sizes 2^kMinOrder to 2^kMaxOrder in double precision, on FFTW.

    FFTW's planner is not thread-safe and may allocate, so plans are made (planUpTo) and destroyed on the
    message thread, under one lock shared by every instance in the process. Running a plan on new arrays is
    thread-safe and real-time safe. Every array passed in must come from an AlignedBuffer, so that it is
    aligned like the arrays the plans were made on. */
class RealFft
{
public:
    static constexpr int kMinOrder = 11;
    static constexpr int kMaxOrder = 15;

    RealFft() = default;
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    /** Plans every order from kMinOrder to maxOrder (at most kMaxOrder) that has no plans yet. */
    void planUpTo (int maxOrder);

    bool isPlanned (int order) const noexcept;

    /** Unnormalised forward transform, sign e^(−j2πkn/N): N = 2^order samples in, N/2 + 1 bins out as
        (re, im) pairs. The samples are left as they were. */
    void forward (int order, double* samples, double* bins) const noexcept;

    /** Unnormalised inverse: N/2 + 1 bins in (overwritten), N samples out, N times the original signal. */
    void inverse (int order, double* bins, double* samples) const noexcept;

private:
    struct Plans
    {
        fftw_plan_s* forward = nullptr;
        fftw_plan_s* inverse = nullptr;
    };

    static int slotOf (int order) noexcept { return order - kMinOrder; }

    Plans plans[kMaxOrder - kMinOrder + 1];
};
} // namespace kelto::dsp
