#include "CaptureStream.h"

#include "SharedAtomics.h"

#include <algorithm>
#include <cmath>

namespace kelto::link
{
namespace
{
constexpr std::int64_t kPositionLimit = std::int64_t{1} << 62;

bool isPosition (std::uint64_t value) noexcept
{
    return value < static_cast<std::uint64_t> (kPositionLimit);
}

bool isHostPosition (std::int64_t value) noexcept
{
    return value == kUnknownPosition || (value > -kPositionLimit && value < kPositionLimit);
}

// The writer fills record b and only then publishes count b + 1, so record b is rewritten (for block
// b + 1024) from the moment the count reaches b + 1024. Reading count B, then record B - 1, then
// count B2, the record was safe while B2 - B stayed below 1023.
constexpr std::uint32_t kSafeFurtherBlocks = kCaptureRecords - 1;
} // namespace

bool CaptureStream::readLatest (CaptureSnapshot& out) const noexcept
{
    if (slot == nullptr)
        return false;

    const auto written = shared::load (slot->captureWritePosition);
    if (!isPosition (written))
        return false;

    CaptureSnapshot snapshot;
    snapshot.writePosition = static_cast<std::int64_t> (written);
    snapshot.blockCount = static_cast<std::uint32_t> (shared::load (slot->captureBlockCount));
    snapshot.sampleRate = shared::load (slot->captureSampleRate);

    if (snapshot.blockCount != 0)
    {
        const auto& record = slot->captureRecords[(snapshot.blockCount - 1u) % kCaptureRecords];
        const auto recordPosition = shared::load (record.writePosition);
        const auto hostPosition = shared::load (record.hostPosition);
        const auto linkClock = shared::load (record.linkClock);
        const auto sampleCount = shared::load (record.sampleCount);
        shared::fullFence();
        const auto countAfter = static_cast<std::uint32_t> (shared::load (slot->captureBlockCount));

        snapshot.hasRecord = countAfter - snapshot.blockCount < kSafeFurtherBlocks &&
                             isPosition (recordPosition) && isHostPosition (hostPosition) &&
                             isPosition (linkClock) && sampleCount > 0 && sampleCount <= kCaptureRingSize;
        if (snapshot.hasRecord)
        {
            snapshot.recordWritePosition = static_cast<std::int64_t> (recordPosition);
            snapshot.recordHostPosition = hostPosition;
            snapshot.recordLinkClock = static_cast<std::int64_t> (linkClock);
            snapshot.recordSampleCount = sampleCount;
        }
    }

    out = snapshot;
    return true;
}

int CaptureStream::copySamples (std::int64_t start, int count, std::int64_t writePosition,
                                float* out) const noexcept
{
    if (slot == nullptr || out == nullptr || count <= 0 || writePosition <= 0 ||
        writePosition >= kPositionLimit || start >= writePosition || start <= -kPositionLimit)
        return 0;

    // Both ends are now within +-2^62, so none of this overflows.
    const std::int64_t first = std::max ({start, std::int64_t{0}, writePosition - kReadableSpan});
    const std::int64_t end = std::min (start + count, writePosition);
    if (first >= end)
        return 0;

    // A NaN or infinity here (a hostile writer, or a source whose host fed it one) would poison the
    // reader's Make Room and with it the reader's whole audio path.
    for (std::int64_t p = first; p < end; ++p)
    {
        const float sample = slot->captureRing[static_cast<std::uint64_t> (p) % kCaptureRingSize];
        out[p - start] = std::isfinite (sample) ? sample : 0.0f;
    }
    return static_cast<int> (end - first);
}
} // namespace kelto::link
