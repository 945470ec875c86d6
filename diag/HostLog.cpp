/*
 * Records each processed block as a CSV line and, while playing, captures the mono input beside a
 * second signal as float pairs in a .f32 file. The processing thread calls startBlock, which fills
 * the current record and the input copy, then finishBlock, which pushes both to queues. flush
 * empties the queues into the files under a lock that notes share. Blocks that find a queue full
 * are counted and reported at the next flush.
 */
#include "HostLog.h"

#include "platform/Environment.h"
#include "platform/LinkClock.h"
#include "platform/ProcessInfo.h"
#include "platform/SpecialFolders.h"

#include <cinttypes>
#include <cstdio>

namespace kelto::diag
{
namespace
{
constexpr const char* kTitleLine = "# Zarvo EQ host log, one line per processed block. Lines starting with # are notes.\n";
// The columns follow the argument order in formatRecord; a field added or moved here must change
// there too.
constexpr const char* kHeaderLine =
    "wall_us,counter,n,timeline,playing,nonrealtime,bypass,make_room,oversampling,max_block,reported_latency,"
    "own_latency,mirror_latency,engine_latency,lead_slot,sync,tap_offset,tap_margin,tap_late,lead_write_pos,"
    "lead_rec_pos,lead_rec_timeline,lead_rec_wall_us,in_peak,in_peak_index,capture_index,thread\n";
// Room for one line with its terminator; writeRecords reserves this much per record.
constexpr int kLineSize = 400;

std::unique_ptr<juce::FileOutputStream> openStream (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);
    // The stream opens an existing file at its end, so rewinding and truncating makes a new log
    // replace an old one of the same name.
    if (!stream->openedOk() || !stream->setPosition (0) || stream->truncate().failed())
        return nullptr;
    return stream;
}

void formatTimeline (char* out, size_t size, std::int64_t value)
{
    if (value == HostLogRecord::kUnknown)
        std::snprintf (out, size, "none");
    else
        std::snprintf (out, size, "%lld", static_cast<long long> (value));
}

int formatRecord (char* line, const HostLogRecord& r)
{
    char timeline[24], leadTimeline[24];
    formatTimeline (timeline, sizeof (timeline), r.timeline);
    formatTimeline (leadTimeline, sizeof (leadTimeline), r.leadRecordTimeline);

    const int written = std::snprintf (
        line, kLineSize,
        "%llu,%llu,%d,%s,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%lld,%lld,%lld,%lld,%lld,%s,%llu,%.6f,%d,%lld,%u\n",
        static_cast<unsigned long long> (r.wallMicros), static_cast<unsigned long long> (r.counter), r.n, timeline,
        r.playing, r.nonRealtime, r.bypass, r.makeRoom, r.oversampling, r.maxBlock, r.reportedLatency, r.ownLatency,
        r.mirrorLatency, r.engineLatency, r.leadSlot, r.sync, static_cast<long long> (r.tapOffset),
        static_cast<long long> (r.tapMargin), static_cast<long long> (r.tapLate),
        static_cast<long long> (r.leadWritePosition), static_cast<long long> (r.leadRecordPosition), leadTimeline,
        static_cast<unsigned long long> (r.leadRecordWallMicros), static_cast<double> (r.inPeak), r.inPeakIndex,
        static_cast<long long> (r.captureIndex), r.thread);
    // snprintf returns the length it wanted, even when it cut the text; the cap keeps the caller's
    // offset inside what was written.
    return std::min (written, kLineSize - 1);
}
} // namespace

juce::File HostLog::folder()
{
    const auto configured = platform::getEnvironmentVariable ("KELTO_HOSTLOG");
    // A relative path is taken from the working directory; an unset or empty variable falls
    // through to the folder under home.
    if (configured && !configured->empty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (*configured));

    return juce::File (juce::String (platform::homeFolder())).getChildFile ("Music/Zarvo/hostlog");
}

std::unique_ptr<HostLog> HostLog::create (std::uint64_t identifier) { return createIn (folder(), identifier); }

std::unique_ptr<HostLog> HostLog::createIn (const juce::File& logFolder, std::uint64_t identifier)
{
    // The folder is not created here: if it does not exist, there is no log and the caller gets
    // null.
    if (logFolder == juce::File() || !logFolder.isDirectory())
        return nullptr;

    // Process id and the low 32 bits of the identifier name both files: process 4321 with
    // 0x123456789abcdef0 gives eq_4321_9abcdef0.
    const auto base = juce::String::formatted ("eq_%d_%08x", platform::processId(),
                                               static_cast<unsigned int> (identifier & 0xffffffffu));
    std::unique_ptr<HostLog> log (new HostLog (logFolder.getChildFile (base + ".csv"),
                                               logFolder.getChildFile (base + ".f32")));
    // The constructor cannot report a failed open, so it is checked here; flush in the destructor
    // returns early when either stream is null.
    if (log->csv == nullptr || log->f32 == nullptr)
        return nullptr;

    log->csv->writeText (kTitleLine, false, false, nullptr);
    log->csv->writeText (kHeaderLine, false, false, nullptr);
    log->csv->flush();
    return log;
}

HostLog::HostLog (const juce::File& csvPath, const juce::File& capturePath)
    : csvFile (csvPath), captureFile (capturePath), csv (openStream (csvPath)), f32 (openStream (capturePath)),
      startTime (platform::linkClockMicros())
{
    text.reserve (static_cast<size_t> (kLineSize) * 64);
}

// Writes what is still queued, so no block may be in progress by now.
HostLog::~HostLog() { flush(); }

std::uint32_t HostLog::threadHash (std::uint32_t threadId) noexcept
{
    // Mixes the id's four bytes, lowest first, modulo 2^32. The same id always gives the same
    // value, so a change in the thread column means another thread.
    std::uint32_t hash = 0x84222325u;
    for (int byte = 0; byte < 4; ++byte)
        hash = (hash ^ ((threadId >> (8 * byte)) & 0xffu)) * 435u;
    return hash;
}

// Returns the stored record so that the caller can fill in more fields before finishBlock queues
// it. The thread and peak fields of the record passed in are overwritten.
HostLogRecord& HostLog::startBlock (const HostLogRecord& record, const float* const* channels, int numChannels,
                                    int numSamples) noexcept
{
    current = record;
    current.thread = threadHash (platform::currentThreadId());
    current.inPeak = 0.0f;
    // A silent block keeps index 0, as no sample exceeds a peak of 0; -1 means there were no
    // samples or channels.
    current.inPeakIndex = numSamples > 0 && numChannels > 0 ? 0 : -1;

    // The peak is searched over the whole block; only what the capture can take is copied.
    for (int i = 0; i < numSamples && numChannels > 0; ++i)
    {
        // From two channels up, the first two are averaged, so the peak is that of the mix: 0.8
        // and 0.2 count as 0.5.
        const float sample = numChannels == 1 ? channels[0][i] : 0.5f * (channels[0][i] + channels[1][i]);
        if (i < kScratchSize)
            inputCopy[static_cast<size_t> (i)] = sample;
        if (std::abs (sample) > current.inPeak)
        {
            current.inPeak = std::abs (sample);
            current.inPeakIndex = i;
        }
    }
    return current;
}

// Returns the frame at which this block starts in the .f32 file, or -1 if it was not captured. Two
// captured blocks of 512 get 0 and 512; a frame is two floats, so the second starts at byte 4096.
// It reads the copy startBlock made, so numSamples must be the same in both calls.
std::int64_t HostLog::captureBlock (const float* source, int numSamples) noexcept
{
    if (captured >= kCaptureLimit || numSamples <= 0 || 2 * numSamples > kScratchSize)
        return -1;

    for (int i = 0; i < numSamples; ++i)
    {
        pairs[static_cast<size_t> (2 * i)] = inputCopy[static_cast<size_t> (i)];
        // A missing source is written as zeros to keep the pairs aligned.
        pairs[static_cast<size_t> (2 * i + 1)] = source != nullptr ? source[i] : 0.0f;
    }

    if (!capture.push (pairs.data(), 2 * numSamples))
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return -1;
    }

    // The count advances only after a successful push, so a dropped block takes no frames and
    // later indices still match the file.
    const auto index = captured;
    captured += numSamples;
    return index;
}

void HostLog::finishBlock (const float* source, int numSamples) noexcept
{
    if (current.nonRealtime != 0
        && (records.available() > kRecordCapacity / 4 || capture.available() > kCaptureCapacity / 4))
        flush(); // offline rendering may wait for the disk; real-time rendering never does

    // Must come before the push below, which copies the record with its capture index.
    if (current.playing != 0)
        current.captureIndex = captureBlock (source, numSamples);

    if (!records.push (&current, 1))
        dropped.fetch_add (1, std::memory_order_relaxed);
}

void HostLog::writeRecords()
{
    // Lines are packed end to end: each one starts on the terminator of the line before, which is
    // not counted in used.
    records.pop (kRecordCapacity, [this] (const HostLogRecord* run, int count)
                 {
                     text.resize (static_cast<size_t> (count) * kLineSize);
                     size_t used = 0;
                     for (int i = 0; i < count; ++i)
                         used += static_cast<size_t> (formatRecord (text.data() + used, run[i]));
                     csv->write (text.data(), used);
                 });
}

void HostLog::writeCapture()
{
    // Rounds down to whole pairs, 1025 floats to 1024, so that a flush never splits an input
    // sample from its partner.
    const int even = capture.available() & ~1;
    capture.pop (even, [this] (const float* run, int count)
                 {
                     for (int i = 0; i < count; ++i)
                         f32->writeFloat (run[i]); // little-endian float32
                 });
}

// Waits for the lock and the disk, which is why finishBlock calls it only for offline blocks.
void HostLog::flush()
{
    const juce::ScopedLock sl (lock);
    if (csv == nullptr || f32 == nullptr)
        return;

    writeRecords();
    writeCapture();

    // The counter only grows, and the total already reported is subtracted: 5 now after 3 before
    // is noted as 2.
    const int lost = dropped.load (std::memory_order_relaxed);
    if (lost != droppedReported)
    {
        writeNote ("dropped " + juce::String (lost - droppedReported) + " records (the log could not keep up)");
        droppedReported = lost;
    }

    csv->flush();
    f32->flush();
}

void HostLog::note (const juce::String& line)
{
    const juce::ScopedLock sl (lock);
    writeNote (line);
}

// Expects the lock to be held, as both callers do. The note goes straight to the file, past the
// queue, so it can stand above lines of earlier blocks; wall_us gives the true order. t counts
// seconds since the log was constructed: 1500000 microseconds print as 1.500.
void HostLog::writeNote (const juce::String& line)
{
    if (csv == nullptr)
        return;

    const auto now = platform::linkClockMicros();
    csv->writeText ("# t=" + juce::String (static_cast<double> (now - startTime) * 1.0e-6, 3) + " wall_us="
                        + juce::String (now) + " " + line + "\n",
                    false, false, nullptr);
}
} // namespace kelto::diag
