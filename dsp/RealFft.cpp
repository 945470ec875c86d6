#include "RealFft.h"

#include "AlignedBuffer.h"

#include <fftw3.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <new>

namespace kelto::dsp
{
namespace
{
/** FFTW keeps global planner state; every instance in the process plans under this one lock. */
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

fftw_complex* asComplex (double* pairs) noexcept
{
    return reinterpret_cast<fftw_complex*> (pairs);
}
} // namespace

RealFft::~RealFft()
{
    const std::lock_guard<std::mutex> guard (plannerLock());
    for (auto& p : plans)
    {
        if (p.forward != nullptr)
            fftw_destroy_plan (p.forward);
        if (p.inverse != nullptr)
            fftw_destroy_plan (p.inverse);
    }
}

void RealFft::planUpTo (int maxOrder)
{
    maxOrder = std::min (maxOrder, kMaxOrder);
    for (int order = kMinOrder; order <= maxOrder; ++order)
    {
        if (isPlanned (order))
            continue;

        const int n = 1 << order;
        AlignedBuffer samples;
        AlignedBuffer bins;
        samples.allocate (static_cast<std::size_t> (n));
        bins.allocate (static_cast<std::size_t> (n + 2));

        // Measuring would find plans some 20 % faster at the largest sizes but takes about a second per
        // size, which a host's prepare cannot wait for; the estimate takes milliseconds.
        const std::lock_guard<std::mutex> guard (plannerLock());
        Plans& p = plans[slotOf (order)];
        p.forward = fftw_plan_dft_r2c_1d (n, samples.data(), asComplex (bins.data()), FFTW_ESTIMATE);
        p.inverse = fftw_plan_dft_c2r_1d (n, asComplex (bins.data()), samples.data(), FFTW_ESTIMATE);
        if (p.forward == nullptr || p.inverse == nullptr)
            throw std::bad_alloc();
    }
}

bool RealFft::isPlanned (int order) const noexcept
{
    return order >= kMinOrder && order <= kMaxOrder && plans[slotOf (order)].forward != nullptr &&
           plans[slotOf (order)].inverse != nullptr;
}

void RealFft::forward (int order, double* samples, double* bins) const noexcept
{
    fftw_execute_dft_r2c (plans[slotOf (order)].forward, samples, asComplex (bins));
}

void RealFft::inverse (int order, double* bins, double* samples) const noexcept
{
    fftw_execute_dft_c2r (plans[slotOf (order)].inverse, asComplex (bins), samples);
}
} // namespace kelto::dsp
