#pragma once

#include <cstdint>
#include <limits>

namespace kelto::diag
{
/** What the host asked for and what the plug-in did in one block. Filled in place on the audio
    thread; only its text form reaches a file. */
struct HostLogRecord
{
    static constexpr std::int64_t kUnknown = std::numeric_limits<std::int64_t>::min();

    std::uint64_t wallMicros = 0;
    std::uint64_t counter = 0;
    std::int64_t timeline = kUnknown;
    std::int64_t leadWritePosition = -1;
    std::int64_t leadRecordPosition = -1;
    std::int64_t leadRecordTimeline = kUnknown;
    std::uint64_t leadRecordWallMicros = 0;
    std::int64_t tapOffset = 0;
    std::int64_t tapMargin = 0;
    std::int64_t tapLate = 0;
    std::int64_t captureIndex = -1;
    std::int32_t n = 0;
    std::int32_t maxBlock = 0;
    std::int32_t reportedLatency = 0;
    std::int32_t ownLatency = 0;
    std::int32_t mirrorLatency = 0;
    std::int32_t engineLatency = 0;
    std::int32_t leadSlot = -1;
    std::int32_t sync = 0;
    std::int32_t inPeakIndex = -1;
    float inPeak = 0.0f;
    std::uint32_t thread = 0;
    std::uint8_t playing = 0;
    std::uint8_t nonRealtime = 0;
    std::uint8_t bypass = 0;
    std::uint8_t makeRoom = 0;
    std::uint8_t oversampling = 0;
    std::uint8_t reserved[7] {};
};

static_assert (sizeof (HostLogRecord) == 144, "the record keeps its documented layout");
} // namespace kelto::diag
