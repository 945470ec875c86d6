#pragma once

#include "CaptureSource.h"

#include <array>
#include <cstdint>

namespace kelto
{
/** Lines up another instance's published capture with this instance's blocks, so that Make Room
    hears the source track at the same moment of the song: by host position when both sides know
    it, else by the shared link clock, smoothed against jitter, held back by a slack when the source
    runs late. Audio thread only. */
class SourceAligner
{
public:
    enum Status
    {
        noData = 0,
        timelineAligned = 1,
        clockAligned = 2,
        slackEngaged = 3,
        incomplete = 4
    };

    /** At prepare: store the rate and forget everything. */
    void reset (double sampleRate) noexcept;

    /** Fills out (n samples) with the source for this block and returns how many samples came from
        the stream; the rest are silence. blockCounter counts the samples processed since prepare;
        hostPosition may be INT64_MIN; baseDelay is the source slack the latency already covers. */
    int read (const CaptureSource& stream, std::int64_t blockCounter, std::int64_t hostPosition,
              std::int64_t linkNowMicros, int baseDelay, float* out, int n) noexcept;

    int getStatus() const noexcept { return status; }
    std::int64_t getLag() const noexcept { return lag; }
    std::int64_t getSlack() const noexcept { return slack; }
    std::int64_t getOffset() const noexcept { return offset; }
    float getSlackMs() const noexcept { return static_cast<float> (slack * 1000.0 / sampleRate); }

    /** The offline render's wait for the source: true once the source has written what this block
        will read (or cannot tell), false while it is still behind. */
    static bool sourceHasCaught (const CaptureSource& stream, std::int64_t hostPosition, int n, int baseDelay) noexcept;

private:
    static constexpr int kHistorySize = 31;
    static constexpr std::int64_t kUnknown = INT64_MIN;

    void forget() noexcept;
    /** The offset from this instance's block counter to the source's write position, by host
        position when both know it, else by the link clock; false when it lies 2^62 or more away. */
    bool measureOffset (const link::CaptureSnapshot& snapshot, std::int64_t blockCounter, std::int64_t hostPosition,
                        std::int64_t linkNowMicros, bool& timeline, std::int64_t& measured) const noexcept;
    void updateOffset (std::int64_t measured, bool timeline) noexcept;
    std::int64_t historyMedian() const noexcept;
    void updateSlack (std::int64_t over, int n) noexcept;

    double sampleRate = 48000.0;
    bool initialised = false, timelineMode = false, locked = false;
    std::int64_t offset = 0;
    int mismatchCount = 0;
    std::array<std::int64_t, kHistorySize> history {};
    int historyCount = 0, historyIndex = 0;
    std::int64_t lastWritePosition = 0;
    int status = noData;
    std::int64_t lag = 0, slack = 0;
    int staleSamples = 0;
};
} // namespace kelto
