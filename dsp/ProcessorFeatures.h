#pragma once

#include "SimdPair.h" // KELTO_DSP_AVX, for KELTO_DSP_TWICE

namespace kelto::dsp
{
/** What the processor that runs the plug-in can do, for the loops compiled more than once: 256-bit
    floating-point registers (AVX), 256-bit integer operations (AVX2), and fused multiply-adds on them.
    Any thread, any time, even while the library loads. */
bool processorHasAvx() noexcept;
bool processorHasAvx2() noexcept;
bool processorHasAvxAndFma() noexcept;
} // namespace kelto::dsp

/** Defines name as the loop nameLoop (an always-inlined function) compiled twice, for any x86-64 processor
    and in 256-bit registers, as whichever this processor runs, chosen when the library loads. Both run the
    same operations in the same order, so both give the same results. */
#define KELTO_DSP_TWICE(name, returns, parameters, arguments)                                              \
    returns name##Plain parameters noexcept { return name##Loop arguments; }                                \
    KELTO_DSP_AVX returns name##Wide parameters noexcept { return name##Loop arguments; }                   \
    const auto name = ::kelto::dsp::processorHasAvx() ? name##Wide : name##Plain;
