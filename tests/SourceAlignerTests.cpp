// Lining up another instance's capture with this instance's blocks: host-timeline alignment from
// the first block, seeks confirmed over two blocks, clock alignment against jitter, the slack for
// a late source, and silence for a source at another rate, a restarted stream, a lost window or a
// record out of all proportion.
#include "plugin/SourceAligner.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using kelto::SourceAligner;

namespace
{
constexpr std::int64_t kUnknown = INT64_MIN;

/** A source that publishes blocks whose samples equal their write position. */
class FakeStream : public kelto::CaptureSource
{
public:
    static constexpr int kRingSize = 65536;

    explicit FakeStream (int rate = 48000) : rate (rate) {}

    void publish (int n, std::int64_t hostPosition, std::int64_t clock)
    {
        latest = { written, hostPosition, clock, n };
        for (int i = 0; i < n; ++i, ++written)
            ring[static_cast<size_t> (written % kRingSize)] = static_cast<float> (written);
        ++blocks;
    }

    bool readLatest (kelto::link::CaptureSnapshot& snapshot) const noexcept override
    {
        snapshot.writePosition = written;
        snapshot.blockCount = static_cast<std::uint32_t> (blocks);
        snapshot.sampleRate = rate;
        snapshot.hasRecord = blocks > 0;
        snapshot.recordWritePosition = latest.writePosition;
        snapshot.recordHostPosition = latest.hostPosition;
        snapshot.recordLinkClock = latest.clock;
        snapshot.recordSampleCount = latest.n;
        return true;
    }

    int copySamples (std::int64_t start, int count, std::int64_t writePosition, float* out) const noexcept override
    {
        int copied = 0;
        for (int i = 0; i < count; ++i)
        {
            const auto p = start + i;
            if (p >= 0 && p >= writePosition - 57344 && p < writePosition)
            {
                out[i] = ring[static_cast<size_t> (p % kRingSize)];
                ++copied;
            }
        }
        return copied;
    }

    struct Record
    {
        std::int64_t writePosition, hostPosition, clock;
        int n;
    };

    int rate;
    std::int64_t written = 0, blocks = 0;
    Record latest {};
    std::vector<float> ring = std::vector<float> (kRingSize);
};

class Alignment : public testing::Test
{
protected:
    void SetUp() override { aligner.reset (48000.0); }

    int readBlock (std::int64_t hostPosition, std::int64_t clock = 0)
    {
        const int copied = aligner.read (stream, counter, hostPosition, clock, kBaseDelay, out.data(), kBlock);
        counter += kBlock;
        return copied;
    }

    static constexpr int kBlock = 256;
    static constexpr int kBaseDelay = 512;
    FakeStream stream;
    SourceAligner aligner;
    std::vector<float> out = std::vector<float> (kBlock);
    std::int64_t counter = 0;
};
} // namespace

TEST_F (Alignment, TimelineAlignsFromTheFirstBlock)
{
    // The source started its transport earlier: its write position 10000 is host position 1000.
    stream.written = 9000;
    for (int b = 0; b < 8; ++b)
        stream.publish (kBlock, 1000 + b * kBlock - 1000, 0);

    const std::int64_t host = 5 * kBlock; // this block covers host 1280..1535
    EXPECT_EQ (readBlock (host), kBlock);
    EXPECT_EQ (aligner.getStatus(), SourceAligner::timelineAligned);
    EXPECT_EQ (aligner.getSlack(), 0);
    // The window ends baseDelay before the matching position.
    const std::int64_t expectedFirst = 9000 + host - kBaseDelay;
    EXPECT_EQ (out[0], static_cast<float> (expectedFirst));
    EXPECT_EQ (out[kBlock - 1], static_cast<float> (expectedFirst + kBlock - 1));
}

TEST_F (Alignment, ASeekIsAdoptedOnlyOnTheSecondBlock)
{
    for (int b = 0; b < 20; ++b)
        stream.publish (kBlock, b * kBlock, 0);

    readBlock (0);
    const auto offset = aligner.getOffset();

    readBlock (50000); // a loop point on this side alone
    EXPECT_EQ (aligner.getOffset(), offset);
    readBlock (50000 + kBlock);
    EXPECT_NE (aligner.getOffset(), offset);
    EXPECT_EQ (aligner.getOffset(), 50000 + kBlock - (counter - kBlock) + 0);
}

TEST_F (Alignment, ClockModeIgnoresJitterAndFollowsARealShift)
{
    // No host positions: the link clock says the source block was published 1 ms ago.
    std::int64_t clock = 1000000;
    const auto publishAndRead = [&] (std::int64_t jitterMicros)
    {
        stream.publish (kBlock, kUnknown, clock);
        clock += 5333;
        readBlock (kUnknown, clock + jitterMicros);
    };

    // The first block sets the offset; the next 31 fill the history, whose median then locks it.
    for (int b = 0; b < 32; ++b)
        publishAndRead ((b % 3 - 1) * 1000); // ±48 samples of jitter
    const auto locked = aligner.getOffset();
    EXPECT_EQ (aligner.getStatus() == SourceAligner::clockAligned || aligner.getStatus() == SourceAligner::slackEngaged, true);

    for (int b = 0; b < 20; ++b)
        publishAndRead (((b + 1) % 3 - 1) * 1000); // the same jitter, well within 96 samples
    EXPECT_EQ (aligner.getOffset(), locked);

    // A shift of 10 ms: the median moves once 16 blocks have disagreed.
    for (int b = 0; b < 40; ++b)
        publishAndRead (10000);
    EXPECT_NEAR (static_cast<double> (aligner.getOffset() - locked), 480.0, 49.0); // give or take the jitter
}

TEST_F (Alignment, LateSourceEngagesTheSlack)
{
    // The follower's window would end 3000 samples beyond what the source has written.
    for (int b = 0; b < 40; ++b)
        stream.publish (kBlock, b * kBlock, 0);
    const std::int64_t host = 39 * kBlock + 3000 + kBaseDelay - kBlock + kBlock;
    aligner.read (stream, 0, host - 0, 0, kBaseDelay, out.data(), kBlock);
    EXPECT_EQ (aligner.getSlack(), 3000);
    EXPECT_EQ (aligner.getStatus(), SourceAligner::slackEngaged);
    EXPECT_FLOAT_EQ (aligner.getSlackMs(), 62.5f);
}

TEST_F (Alignment, UnusableStreamsGiveSilence)
{
    FakeStream other (44100);
    for (int b = 0; b < 4; ++b)
        other.publish (kBlock, b * kBlock, 0);
    EXPECT_EQ (aligner.read (other, 0, 0, 0, kBaseDelay, out.data(), kBlock), 0);
    EXPECT_EQ (aligner.getStatus(), SourceAligner::noData);
    for (float sample : out)
        ASSERT_EQ (sample, 0.0f);

    FakeStream empty;
    EXPECT_EQ (aligner.read (empty, 0, 0, 0, kBaseDelay, out.data(), kBlock), 0);
    EXPECT_EQ (aligner.getStatus(), SourceAligner::noData);

    // A record at the far ends of the ranges the link allows: the offset to it would overflow.
    FakeStream extreme;
    extreme.publish (kBlock, 0, 0);
    extreme.written = (std::int64_t { 1 } << 62) - 1;
    extreme.latest = { (std::int64_t { 1 } << 62) - 2, -(std::int64_t { 1 } << 62) + 1, 0, kBlock };
    for (const auto hostPosition : { std::int64_t { 48000 }, std::numeric_limits<std::int64_t>::max() - kBlock })
    {
        EXPECT_EQ (aligner.read (extreme, 0, hostPosition, 0, kBaseDelay, out.data(), kBlock), 0);
        for (float sample : out)
            ASSERT_EQ (sample, 0.0f);
        EXPECT_TRUE (SourceAligner::sourceHasCaught (extreme, hostPosition, kBlock, kBaseDelay));
    }
}

TEST_F (Alignment, RestartedStreamResets)
{
    for (int b = 0; b < 10; ++b)
        stream.publish (kBlock, b * kBlock, 0);
    readBlock (4 * kBlock);
    EXPECT_EQ (aligner.getStatus(), SourceAligner::timelineAligned);

    stream.written = 0; // the source was re-prepared
    stream.publish (kBlock, 0, 0);
    EXPECT_EQ (readBlock (5 * kBlock), 0);
    EXPECT_EQ (aligner.getStatus(), SourceAligner::noData);
}

TEST_F (Alignment, FollowerFarBehindGetsSilence)
{
    for (int b = 0; b < 300; ++b)
        stream.publish (kBlock, b * kBlock, 0);
    // Host position 0 while the source has written 76800 samples.
    EXPECT_EQ (readBlock (0), 0);
    EXPECT_EQ (aligner.getStatus(), SourceAligner::incomplete);
    for (float sample : out)
        ASSERT_EQ (sample, 0.0f);
}

TEST_F (Alignment, OfflineWaitKnowsWhenTheSourceHasCaughtUp)
{
    stream.publish (kBlock, 0, 0);
    EXPECT_TRUE (SourceAligner::sourceHasCaught (stream, 0, kBlock, kBaseDelay));
    EXPECT_FALSE (SourceAligner::sourceHasCaught (stream, 4 * kBlock, kBlock, kBaseDelay));
    FakeStream empty;
    EXPECT_TRUE (SourceAligner::sourceHasCaught (empty, 0, kBlock, kBaseDelay));
}
