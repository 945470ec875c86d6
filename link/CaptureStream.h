#pragma once

#include "LinkLayout.h"

#include <cstdint>

namespace kelto::link
{
/** What a capture stream showed at one moment, every value range-checked: positions and link
    clocks lie in [0, 2^62), host positions in (-2^62, 2^62) or are unknown, so that sums and
    differences of a few of them cannot overflow. */
struct CaptureSnapshot
{
    std::int64_t writePosition = 0; // total samples written
    std::uint32_t blockCount = 0;   // blocks published (wraps after 2^32)
    int sampleRate = 0;             // the writer's host rate, rounded

    /** The latest block's record: false when nothing is published, when the writer may have
        overwritten it while it was read, or when it holds values out of range. */
    bool hasRecord = false;
    std::int64_t recordWritePosition = 0;
    std::int64_t recordHostPosition = kUnknownPosition;
    std::int64_t recordLinkClock = 0;
    int recordSampleCount = 0;
};

/** Read access to the mono capture that another instance publishes into its slot (its processed
    output with time stamps). A light handle into the mapping: valid while the bus that made it is
    held. Every call is real-time safe (no lock, no allocation) and stays inside the ring. */
class CaptureStream
{
public:
    /** Samples of the ring a reader may use: the most recent 57344 of 65536, keeping 8192 samples
        of margin against the writer. */
    static constexpr std::int64_t kReadableSpan = kCaptureRingSize - 8192;

    /** An empty stream: nothing to read. */
    CaptureStream() = default;

    bool isValid() const noexcept { return slot != nullptr; }
    explicit operator bool() const noexcept { return isValid(); }
    int slotIndex() const noexcept { return index; }

    /** Reads the write position, then the block count and the latest record, then the block count
        again. False when the stream is empty or its counters are out of range. */
    bool readLatest (CaptureSnapshot& out) const noexcept;

    /** Copies samples start .. start + count - 1 into out, but only those at positions p with
        p >= 0, p >= writePosition - kReadableSpan and p < writePosition (the write position a
        snapshot returned); the others in out are left as they are. A sample that is not finite
        comes back as 0. Returns how many it copied. */
    int copySamples (std::int64_t start, int count, std::int64_t writePosition, float* out) const noexcept;

private:
    friend class LinkBus;
    CaptureStream (const SlotRecord* record, int slotIndex) noexcept : slot (record), index (slotIndex) {}

    const SlotRecord* slot = nullptr;
    int index = -1;
};
} // namespace kelto::link
