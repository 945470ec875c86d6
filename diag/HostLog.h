#pragma once

#include "HostLogRecord.h"
#include "SpscRing.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace kelto::diag
{
/** A per-instance log of every block, switched on by the existence of its folder: a CSV line per
    block plus note lines, and a raw float32 capture of the block input and the Make Room source
    while the transport plays. The audio thread only fills a record and queues it; the message
    thread formats and writes (and, in offline rendering only, the audio thread may flush). */
class HostLog
{
public:
    static constexpr int kRecordCapacity = 16384;
    static constexpr int kCaptureCapacity = 262144;
    static constexpr int kScratchSize = 16384;
    static constexpr std::int64_t kCaptureLimit = 2160000;

    /** The log folder: KELTO_HOSTLOG when set and not empty (relative paths from the current
        directory), else $HOME/Music/Zarvo/hostlog. */
    static juce::File folder();

    /** A log in folder(), or null when that folder does not exist or a file cannot be opened. The
        folder is never created: creating it is how the log is switched on. */
    static std::unique_ptr<HostLog> create (std::uint64_t identifier);
    static std::unique_ptr<HostLog> createIn (const juce::File& logFolder, std::uint64_t identifier);

    ~HostLog();

    /** Audio thread, start of a block: takes the caller's record (processor state already filled
        in), adds the thread and the input's peak over the whole block (the first sample reaching
        it; index 0 for a silent block, -1 for an empty one), and keeps a mono copy of the input for
        the capture. Returns the record so the caller can complete it before finishBlock. */
    HostLogRecord& startBlock (const HostLogRecord& record, const float* const* channels, int numChannels,
                               int numSamples) noexcept;

    /** Audio thread, end of the block: captures input and source (source may be null) while
        playing, queues the record, and flushes here only when rendering offline and a queue is
        a quarter full. */
    void finishBlock (const float* source, int numSamples) noexcept;

    /** A note line "# t=… wall_us=… text". */
    void note (const juce::String& text);

    /** Drains both queues into the files and flushes them. */
    void flush();

    juce::File getCsvFile() const { return csvFile; }
    juce::File getCaptureFile() const { return captureFile; }

    /** The low 32 bits of FNV-1a over the four bytes of a thread id, least significant first. */
    static std::uint32_t threadHash (std::uint32_t threadId) noexcept;

private:
    HostLog (const juce::File& csv, const juce::File& capture);

    std::int64_t captureBlock (const float* source, int numSamples) noexcept;
    void writeRecords();
    void writeCapture();
    void writeNote (const juce::String& line); // lock held

    juce::File csvFile, captureFile;
    std::unique_ptr<juce::FileOutputStream> csv, f32;
    juce::CriticalSection lock;

    SpscRing<HostLogRecord> records { kRecordCapacity };
    SpscRing<float> capture { kCaptureCapacity };
    std::vector<float> inputCopy = std::vector<float> (kScratchSize);
    std::vector<float> pairs = std::vector<float> (kScratchSize);
    std::int64_t captured = 0;
    std::atomic<int> dropped { 0 };
    int droppedReported = 0;
    std::vector<char> text;
    std::int64_t startTime = 0;

    HostLogRecord current;
};
} // namespace kelto::diag
