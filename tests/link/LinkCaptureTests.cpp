// What Make Room reads across instances: another slot's capture stream (records, the ring's
// readable window, wrap-around, samples that are not finite, bad counters), the mirror latency
// announced by followers, and the offline wait of a source for the followers that read its ring.
#include "TestRegion.h"
#include "link/LinkMember.h"
#include "platform/LinkClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <numeric>

using namespace kelto::link;
using kelto::platform::linkClockMicros;
using zarvo::test::TestRegion;

namespace
{
class SourceAndFollower : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (source.open (region.bus()));
        ASSERT_TRUE (follower.open (region.bus()));
    }

    /** Publishes samples whose values are their own write positions. */
    void publishRamp (int total, int block, std::int64_t hostStart)
    {
        std::vector<float> samples (static_cast<size_t> (block));
        for (int done = 0; done < total; done += block)
        {
            std::iota (samples.begin(), samples.end(), static_cast<float> (written));
            source.publishCapture (samples.data(), block, hostStart + done, 1000 + done);
            written += block;
        }
    }

    TestRegion region;
    LinkMember source, follower;
    std::int64_t written = 0;
};
} // namespace

TEST_F (SourceAndFollower, StreamsExistOnlyForOtherLiveSlots)
{
    EXPECT_TRUE (follower.sourceStream (source.getSlot()).isValid());
    EXPECT_EQ (follower.sourceStream (source.getSlot()).slotIndex(), source.getSlot());
    EXPECT_FALSE (follower.sourceStream (follower.getSlot()).isValid()) << "own slot";
    EXPECT_FALSE (follower.sourceStream (5).isValid()) << "free slot";
    EXPECT_FALSE (follower.sourceStream (-1).isValid());
    EXPECT_FALSE (follower.sourceStream (kSlotCount).isValid());
    EXPECT_FALSE (region.bus()->sourceStream (-1, source.getSlot()).isValid()) << "caller without a slot";

    LinkMember unlinked;
    EXPECT_FALSE (unlinked.sourceStream (source.getSlot()).isValid());

    CaptureSnapshot snapshot;
    EXPECT_FALSE (CaptureStream().readLatest (snapshot));
}

TEST_F (SourceAndFollower, RecordsAndTheReadableWindow)
{
    source.setSampleRate (44100.0);
    const auto stream = follower.sourceStream (source.getSlot());

    CaptureSnapshot snapshot;
    ASSERT_TRUE (stream.readLatest (snapshot));
    EXPECT_EQ (snapshot.blockCount, 0u);
    EXPECT_FALSE (snapshot.hasRecord);
    EXPECT_EQ (snapshot.sampleRate, 44100);

    // Past the ring's end twice, so the window wraps.
    publishRamp (140000, 500, 777);
    ASSERT_TRUE (stream.readLatest (snapshot));
    EXPECT_EQ (snapshot.writePosition, 140000);
    EXPECT_EQ (snapshot.blockCount, 280u);
    ASSERT_TRUE (snapshot.hasRecord);
    EXPECT_EQ (snapshot.recordWritePosition, 139500);
    EXPECT_EQ (snapshot.recordHostPosition, 777 + 139500);
    EXPECT_EQ (snapshot.recordLinkClock, 1000 + 139500);
    EXPECT_EQ (snapshot.recordSampleCount, 500);

    // Only positions within the most recent 57344 samples and below the write position are copied.
    struct Case
    {
        std::int64_t start;
        int count;
        int copied;
    };
    const auto h = snapshot.writePosition;
    const Case cases[] = {
        {h - 1000, 1000, 1000},
        {h - 500, 1000, 500},   // half beyond what is written
        {h, 100, 0},            // nothing written there yet
        {h - 57344, 10, 10},    // the oldest readable samples
        {h - 57344 - 5, 10, 5}, // partly too old
        {h - 70000, 100, 0},    // overwritten
        {-50, 100, 0},          // before the stream began, and too old
        {std::numeric_limits<std::int64_t>::min(), 100, 0},
        {h - 100, 0, 0},
        {h - 100, -5, 0},
    };
    for (const auto& c : cases)
    {
        std::vector<float> out (static_cast<size_t> (std::max (c.count, 0)), -1.0f);
        EXPECT_EQ (stream.copySamples (c.start, c.count, h, out.data()), c.copied) << c.start - h;
        for (int i = 0; i < c.count; ++i)
        {
            const auto p = c.start + i;
            const bool readable = p < h && p >= h - CaptureStream::kReadableSpan && p >= 0;
            ASSERT_EQ (out[static_cast<size_t> (i)], readable ? static_cast<float> (p) : -1.0f) << p;
        }
    }

    // From the start of a short stream: positions below 0 are left alone.
    LinkMember fresh;
    ASSERT_TRUE (fresh.open (region.bus()));
    std::vector<float> ones (100, 1.0f);
    fresh.publishCapture (ones.data(), 100, kUnknownPosition, 5);
    std::vector<float> out (200, -1.0f);
    EXPECT_EQ (follower.sourceStream (fresh.getSlot()).copySamples (-100, 200, 100, out.data()), 100);
    EXPECT_EQ (out[99], -1.0f);
    EXPECT_EQ (out[100], 1.0f);
}

// A follower's Make Room takes these samples as its source: a NaN or infinity would poison its
// whole audio path, whether a hostile writer planted it or the source's host fed it one.
TEST_F (SourceAndFollower, SamplesThatAreNotFiniteReadAsSilence)
{
    const float planted[] = { 0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), -0.25f };
    source.publishCapture (planted, 5, 0, 1000);

    std::vector<float> out (5, -1.0f);
    EXPECT_EQ (follower.sourceStream (source.getSlot()).copySamples (0, 5, 5, out.data()), 5);
    EXPECT_EQ (out, (std::vector<float> { 0.5f, 0.0f, 0.0f, 0.0f, -0.25f }));
}

TEST_F (SourceAndFollower, BadCountersAreRefused)
{
    struct Case
    {
        const char* what;
        std::function<void (SlotRecord&)> plant;
        bool readable, hasRecord;
    };
    const Case cases[] = {
        {"write position beyond 2^62", [] (SlotRecord& s) { s.captureWritePosition = ~std::uint64_t{0}; },
         false, false},
        {"record sample count 0", [] (SlotRecord& s) { s.captureRecords[3].sampleCount = 0; }, true, false},
        {"record sample count beyond the ring",
         [] (SlotRecord& s) { s.captureRecords[3].sampleCount = 65537; }, true, false},
        {"record position beyond 2^62",
         [] (SlotRecord& s) { s.captureRecords[3].writePosition = 1ull << 63; }, true, false},
        {"record host position near the limit",
         [] (SlotRecord& s) { s.captureRecords[3].hostPosition = INT64_MIN + 2; }, true, false},
        {"record clock beyond 2^62", [] (SlotRecord& s) { s.captureRecords[3].linkClock = 1ull << 62; }, true,
         false},
        {"block count pointing at an empty record", [] (SlotRecord& s) { s.captureBlockCount = -1; }, true,
         false},
        {"nothing wrong", [] (SlotRecord&) {}, true, true},
    };
    for (const auto& c : cases)
    {
        source.close();
        ASSERT_TRUE (source.open (region.bus()));
        written = 0;
        publishRamp (2000, 500, 0);
        c.plant (region.slot (source.getSlot()));

        CaptureSnapshot read;
        EXPECT_EQ (follower.sourceStream (source.getSlot()).readLatest (read), c.readable) << c.what;
        if (c.readable)
        {
            EXPECT_EQ (read.hasRecord, c.hasRecord) << c.what;
            EXPECT_GE (read.writePosition, 0);
        }
    }
}

TEST_F (SourceAndFollower, MirrorLatencyComesFromLiveFollowers)
{
    LinkMember other;
    ASSERT_TRUE (other.open (region.bus()));
    EXPECT_EQ (source.mirrorLatency(), 0);

    follower.publishMakeRoomSource (source.getSlot(), 3072);
    other.publishMakeRoomSource (source.getSlot(), 5120);
    EXPECT_EQ (source.mirrorLatency(), 5120);
    EXPECT_EQ (follower.mirrorLatency(), 0) << "nobody follows the follower";

    other.publishMakeRoomSource (follower.getSlot(), 9000);
    EXPECT_EQ (source.mirrorLatency(), 3072);

    // A latency out of range or a follower gone quiet does not count.
    region.slot (follower.getSlot()).ownLatency = 1 << 30;
    EXPECT_EQ (source.mirrorLatency(), 0);
    follower.publishMakeRoomSource (source.getSlot(), -20);
    EXPECT_EQ (region.slot (follower.getSlot()).ownLatency, 0);
    follower.publishMakeRoomSource (source.getSlot(), 2048);
    region.slot (follower.getSlot()).heartbeat = static_cast<std::uint64_t> (linkClockMicros() - 3000000);
    EXPECT_EQ (source.mirrorLatency(), 0);
}

TEST_F (SourceAndFollower, FollowedSourceReadsBackFromOutside)
{
    const auto bus = region.bus();
    follower.publishMakeRoomSource (source.getSlot(), 0);
    EXPECT_EQ (bus->slotMakeRoomSource (follower.getSlot()), source.getSlot());
    EXPECT_EQ (bus->slotMakeRoomSource (source.getSlot()), -1) << "the source follows nobody";

    // What another process could have left there, and slots that are none.
    for (const auto planted : { -1, -7, kelto::link::kSlotCount, 1 << 30 })
    {
        region.slot (follower.getSlot()).makeRoomSource = planted;
        EXPECT_EQ (bus->slotMakeRoomSource (follower.getSlot()), -1) << planted;
    }
    EXPECT_EQ (bus->slotMakeRoomSource (-1), -1);
    EXPECT_EQ (bus->slotMakeRoomSource (kelto::link::kSlotCount), -1);
}

TEST_F (SourceAndFollower, OfflineWaitForFollowers)
{
    constexpr std::int64_t end = 1000000;
    struct Case
    {
        const char* what;
        int followedSlot; // -1: the follower follows nobody
        std::int64_t readPosition;
        bool heldUp;
    };
    const Case cases[] = {
        {"position unknown", 0, kUnknownPosition, false},
        {"close behind", 0, end - 49152, false},
        {"far enough behind to be overrun", 0, end - 49153, true},
        {"at the farthest held distance", 0, end - 524287, true},
        {"further behind (it seeked)", 0, end - 524288, false},
        {"ahead of the source", 0, end + 10, false},
        {"waiting for an offline render to start", 0, kWaitingPosition, true},
        {"following someone else", 1, end - 60000, false},
        {"following nobody", -1, end - 60000, false},
        {"difference that overflows", 0, INT64_MIN + 2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        follower.heartbeat(); // each case waits up to 60 ms, far longer under a sanitizer
        follower.publishMakeRoomSource (c.followedSlot < 0 ? -1 : source.getSlot() + c.followedSlot, 0);
        follower.publishReadPosition (c.readPosition);

        // A follower that does not move holds up one block for every round, then is let go at the
        // same position.
        EXPECT_EQ (source.waitForFollowers (end), c.heldUp ? 300 : 0);
        EXPECT_EQ (source.waitForFollowers (end), 0);

        // Once it moves, still within reach, it holds things up again.
        if (c.heldUp && c.readPosition != kWaitingPosition)
        {
            follower.publishReadPosition (c.readPosition + (end - c.readPosition > 100000 ? 1 : -1));
            EXPECT_EQ (source.waitForFollowers (end), 300);
        }
    }

    // Dead followers are not waited for.
    follower.publishMakeRoomSource (source.getSlot(), 0);
    follower.publishReadPosition (end - 100000);
    region.slot (follower.getSlot()).heartbeat = static_cast<std::uint64_t> (linkClockMicros() - 3000000);
    EXPECT_EQ (source.waitForFollowers (end), 0);
}
