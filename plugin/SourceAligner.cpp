/*
 * Works out which samples of another instance's capture belong to the current block and copies
 * them. read() takes a snapshot, measures the distance between the two sample counts, filters it
 * in updateOffset() and lets updateSlack() move the read position back when the source is late.
 * This state carries over from block to block, so read() clears it when the stream restarts or its
 * rate differs. sourceHasCaught() uses none of it and works from host positions alone.
 */
#include "SourceAligner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kelto
{
namespace
{
// In samples: 1.28 s at 48 kHz.
constexpr std::int64_t kMaxBehind = 61440;
// Keeps the count of stale samples from overflowing an int while a source stands still.
constexpr int kStaleCap = 1 << 30;

// The snapshot keeps each of its values within 2^62, but the host position is the host's and the
// offset sums three of them. An offset this far out is garbage; below it the sums in read() cannot
// overflow.
constexpr std::int64_t kOffsetLimit = std::int64_t{1} << 62;
} // namespace

void SourceAligner::reset (double rate) noexcept
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    forget();
    lastWritePosition = 0;
    staleSamples = 0;
}

// Old history entries may stay in the array, because historyCount 0 hides them. lastWritePosition
// is left to the callers, which set it themselves.
void SourceAligner::forget() noexcept
{
    initialised = timelineMode = locked = false;
    offset = 0;
    mismatchCount = 0;
    historyCount = historyIndex = 0;
    status = noData;
    lag = slack = 0;
}

bool SourceAligner::measureOffset (const link::CaptureSnapshot& snapshot, std::int64_t blockCounter,
                                   std::int64_t hostPosition, std::int64_t linkNowMicros, bool& timeline,
                                   std::int64_t& measured) const noexcept
{
    timeline = hostPosition != kUnknown && snapshot.recordHostPosition != kUnknown;
    std::int64_t elapsed = 0;
    if (timeline)
    {
        if (__builtin_sub_overflow (hostPosition, snapshot.recordHostPosition, &elapsed))
            return false;
    }
    else
    {
        // Microseconds to samples: 10000 us at 48 kHz are 480 samples.
        const double elapsedSamples = static_cast<double> (linkNowMicros - snapshot.recordLinkClock) * 1.0e-6 * sampleRate;
        // The negated comparison also rejects NaN, and the limit keeps the cast to an integer
        // defined.
        if (!(std::abs (elapsedSamples) < static_cast<double> (kOffsetLimit)))
            return false;
        elapsed = static_cast<std::int64_t> (std::nearbyint (elapsedSamples));
    }

    // With host position 10000, a record made at host position 9000 and write position 5000, and
    // block counter 2000, elapsed is 1000 and measured is 6000 - 2000 = 4000.
    return !__builtin_add_overflow (elapsed, snapshot.recordWritePosition, &measured)
           && !__builtin_sub_overflow (measured, blockCounter, &measured) && measured > -kOffsetLimit
           && measured < kOffsetLimit;
}

std::int64_t SourceAligner::historyMedian() const noexcept
{
    // Works on a copy, because nth_element reorders its range and the ring must keep its order.
    // The ring fills from index 0, so the first historyCount entries are the valid ones; a full
    // one has its median at index 15.
    std::array<std::int64_t, kHistorySize> sorted = history;
    auto middle = sorted.begin() + historyCount / 2;
    std::nth_element (sorted.begin(), middle, sorted.begin() + historyCount);
    return *middle;
}

void SourceAligner::updateOffset (std::int64_t measured, bool timeline) noexcept
{
    // Offsets from the host position and from the clock are not comparable, so a change of mode
    // starts over with the new measurement.
    if (!initialised || timeline != timelineMode)
    {
        initialised = true;
        timelineMode = timeline;
        locked = false;
        historyCount = historyIndex = 0;
        offset = measured;
        slack = 0;
        mismatchCount = 0;
        return;
    }

    if (timelineMode)
    {
        // A loop or seek shows as one block at another offset; two in a row are a real move.
        if (measured == offset)
            mismatchCount = 0;
        else if (++mismatchCount >= 2)
        {
            // The two mismatches need not equal each other; the later one is taken.
            offset = measured;
            slack = 0;
            mismatchCount = 0;
        }
        return;
    }

    history[static_cast<size_t> (historyIndex)] = measured;
    historyIndex = (historyIndex + 1) % kHistorySize;
    historyCount = std::min (historyCount + 1, kHistorySize);
    const auto median = historyMedian();

    // Until 31 further clock measurements are in, the offset is the single first one. The median
    // then replaces it, however small the difference.
    if (historyCount == kHistorySize && !locked)
    {
        offset = median;
        locked = true;
        slack = 0;
        mismatchCount = 0;
        return;
    }

    // 2 ms, but at least 96 samples: 96 at 44.1 kHz, 192 at 96 kHz.
    const auto tolerance = std::max<std::int64_t> (96, static_cast<std::int64_t> (0.002 * sampleRate));
    if (std::llabs (offset - median) > tolerance)
    {
        // Only 16 blocks in a row outside the tolerance move the offset, so brief jitter does not
        // shift the audio.
        if (++mismatchCount >= 16)
        {
            offset = median;
            slack = 0;
            mismatchCount = 0;
        }
    }
    else
    {
        mismatchCount = 0;
    }
}

void SourceAligner::updateSlack (std::int64_t over, int n) noexcept
{
    // More than half a second late is not treated as lateness to absorb; the slack stays as it is.
    if (over > static_cast<std::int64_t> (0.5 * sampleRate))
        return;

    // With 512-sample blocks at 48 kHz this is max (2048, 4800) = 4800 samples.
    const int staleLimit = std::max (4 * n, static_cast<int> (0.1 * sampleRate));
    if (over > slack)
    {
        // A source that stopped publishing would otherwise pull the slack up without end.
        if (staleSamples <= staleLimit)
            slack = over;
    }
    else if (slack > 0)
    {
        // Slack rises at once but shrinks by a quarter block at a time, never below what is still
        // needed. With n = 512, a slack of 300 falls to 172, or to 200 when over is 200.
        slack = std::max (slack - std::max (1, n / 4), std::max<std::int64_t> (over, 0));
    }
}

int SourceAligner::read (const CaptureSource& stream, std::int64_t blockCounter, std::int64_t hostPosition,
                         std::int64_t linkNowMicros, int baseDelay, float* out, int n) noexcept
{
    if (n <= 0)
        return 0;
    // Silence first, so the early returns and a short copy leave no old samples in the output.
    std::fill (out, out + n, 0.0f);

    link::CaptureSnapshot snapshot;
    const bool readable = stream.readLatest (snapshot);
    const auto h = snapshot.writePosition;
    if (!readable || snapshot.blockCount == 0 || h < lastWritePosition
        || snapshot.sampleRate != static_cast<int> (std::lround (sampleRate)))
    {
        forget();
        lastWritePosition = h;
        return 0;
    }

    // Counts the samples during which the write position stood still; updateSlack() uses it to
    // recognise a stopped source.
    staleSamples = h == lastWritePosition ? static_cast<int> (std::min<std::int64_t> (staleSamples + n, kStaleCap)) : 0;
    lastWritePosition = h;

    // No record means the writer may have overwritten it while it was read.
    if (!snapshot.hasRecord)
        return 0;

    // An offset out of all proportion counts like a missing record.
    bool timeline = false;
    std::int64_t measured = 0;
    if (!measureOffset (snapshot, blockCounter, hostPosition, linkNowMicros, timeline, measured))
        return 0;

    updateOffset (measured, timeline);
    // The first argument is how far the block's end, read without slack, lies past the write
    // position. With block counter 2000, offset 4000, n = 512, no base delay and h = 6400 it is
    // 112. That slack moves the start to 5888, so the block ends exactly at h and lag is 0.
    updateSlack (offset + n + blockCounter - h - baseDelay, n);

    const auto start = blockCounter + offset - slack - baseDelay;
    lag = h - n - start;
    if (h - start > kMaxBehind)
    {
        status = incomplete;
        return 0;
    }

    const int copied = stream.copySamples (start, n, h, out);
    // The order matters: a short copy outranks engaged slack, which outranks the kind of
    // alignment.
    status = copied < n ? incomplete : slack > 0 ? slackEngaged : timelineMode ? timelineAligned : clockAligned;
    return copied;
}

bool SourceAligner::sourceHasCaught (const CaptureSource& stream, std::int64_t hostPosition, int n,
                                     int baseDelay) noexcept
{
    link::CaptureSnapshot snapshot;
    if (!stream.readLatest (snapshot) || !snapshot.hasRecord || snapshot.recordHostPosition == kUnknown)
        return true;

    // A position so far out that the sum overflows cannot be waited for.
    std::int64_t needed = 0;
    // The end of the block in the source's own count. A record at write position 5000 and host
    // position 9000, host position 10000, n = 512 and no base delay need 6512.
    if (__builtin_add_overflow (snapshot.recordWritePosition - snapshot.recordHostPosition, hostPosition, &needed)
        || __builtin_add_overflow (needed, static_cast<std::int64_t> (n) - baseDelay, &needed))
        return true;

    return snapshot.writePosition >= needed;
}
} // namespace kelto
