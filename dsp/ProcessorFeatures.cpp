#include "ProcessorFeatures.h"

namespace kelto::dsp
{
#if defined(__GNUC__) && defined(__x86_64__)
// The loops are chosen by plain function pointers set when the library loads, not by the compiler's
// resolvers: those run before a sanitizer's runtime is ready, and it then fails in their instrumentation.
bool processorHasAvx() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx");
}

bool processorHasAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

bool processorHasAvxAndFma() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") && __builtin_cpu_supports ("fma");
}
#else
bool processorHasAvx() noexcept
{
    return false;
}

bool processorHasAvx2() noexcept
{
    return false;
}

bool processorHasAvxAndFma() noexcept
{
    return false;
}
#endif
} // namespace kelto::dsp
