#pragma once

#include "link/CaptureStream.h"

namespace kelto
{
/** Where the source aligner reads another instance's capture: the link's stream in the plug-in,
    a made-up stream in tests. Real-time safe. */
class CaptureSource
{
public:
    virtual ~CaptureSource() = default;

    /** The stream's counters and latest record, range-checked; false when nothing can be read. */
    virtual bool readLatest (link::CaptureSnapshot& snapshot) const noexcept = 0;

    /** Copies the samples start .. start + count − 1 that are still safely readable below
        writePosition into out (others are left alone); returns how many it copied. */
    virtual int copySamples (std::int64_t start, int count, std::int64_t writePosition, float* out) const noexcept = 0;
};

/** The capture another instance publishes on the link. */
class LinkCaptureSource : public CaptureSource
{
public:
    explicit LinkCaptureSource (const link::CaptureStream& s) noexcept : stream (s) {}

    bool readLatest (link::CaptureSnapshot& snapshot) const noexcept override { return stream.readLatest (snapshot); }

    int copySamples (std::int64_t start, int count, std::int64_t writePosition, float* out) const noexcept override
    {
        return stream.copySamples (start, count, writePosition, out);
    }

private:
    const link::CaptureStream& stream;
};
} // namespace kelto
