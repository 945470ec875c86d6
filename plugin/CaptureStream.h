#pragma once

#include <cstdint>

namespace kelto
{
/** One published block of another instance's mono capture. */
struct CaptureRecord
{
    std::int64_t writePosition = 0; // total samples written before the block's first sample
    std::int64_t hostPosition = 0;  // host position of that sample; INT64_MIN when unknown
    std::int64_t linkClock = 0;     // link clock (µs) at publication
    std::int32_t sampleCount = 0;
};

/** The read side of another instance's published capture: a ring of the most recent samples
    with a record per block. The data lives in memory another process writes, so an
    implementation checks everything it reads and every call may see a newer state. */
class CaptureStream
{
public:
    static constexpr int kRingSize = 65536;
    static constexpr int kRecordCount = 1024;

    virtual ~CaptureStream() = default;

    /** Total samples written so far. */
    virtual std::int64_t writePosition() const noexcept = 0;

    /** Blocks published so far. */
    virtual std::int64_t blockCount() const noexcept = 0;

    virtual double sampleRate() const noexcept = 0;

    /** The record of block b (kept for the last 1024 blocks); false when it is not available. */
    virtual bool readRecord (std::int64_t block, CaptureRecord& record) const noexcept = 0;

    /** Copies count samples from write position first on; the caller keeps the range inside the
        ring's most recent samples. */
    virtual void copySamples (std::int64_t first, int count, float* out) const noexcept = 0;
};
} // namespace kelto
