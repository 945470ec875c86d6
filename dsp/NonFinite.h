#pragma once

namespace kelto::dsp
{
/** True when any of the samples is a NaN or an infinity. */
bool containsNonFinite (const float* const* channels, int numChannels, int numSamples) noexcept;
} // namespace kelto::dsp
