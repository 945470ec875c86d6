#pragma once

#include <cstdint>
#include <limits>

namespace kelto::platform
{
/** Stands for an unknown host position or time everywhere in the plug-in and on the link. */
inline constexpr std::int64_t kUnknownPosition = std::numeric_limits<std::int64_t>::min();

/** A steady clock in microseconds that every process on the machine shares (CLOCK_MONOTONIC).
    Safe to call on the audio thread. */
std::int64_t linkClockMicros() noexcept;
} // namespace kelto::platform
