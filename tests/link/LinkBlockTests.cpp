// The blocks one instance publishes and others read: parameters, status and spectra reach another
// member through the same bus or through a second mapping of the region; readers never accept a
// torn block while a writer thread rewrites it; values out of range are replaced or refused; and
// the audio thread's calls allocate nothing.
#include "../AllocationCounter.h"
#include "TestRegion.h"
#include "link/LinkMember.h"
#include "platform/LinkClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace kelto::link;
using kelto::platform::linkClockMicros;
using zarvo::test::AllocationCounter;
using zarvo::test::TestRegion;

namespace
{
constexpr double kRate = 48000.0;
// Both tests that stream audio work in blocks of this size; the sample positions handed to the
// member advance by it from one block to the next.
constexpr int kBlock = 512;

/** Feeds a sine into the member's pre and post streams until it has published spectra. */
void publishSine (LinkMember& member, double frequency, float amplitude)
{
    std::vector<float> samples (kBlock);
    const float* channels[] = {samples.data()};
    // The bound is 10240 samples, so the loop runs exactly 20 blocks of 512. Fewer could leave the
    // publication count at 0, which the caller checks right after.
    for (int block = 0; block * kBlock < 8192 + 2048; ++block)
    {
        // The phase comes from the absolute sample position, block * kBlock + i, so the sine runs
        // on across block borders. Restarting it in each block would add clicks, and their energy
        // would spread to points that the caller expects to be quiet.
        for (int i = 0; i < kBlock; ++i)
            samples[static_cast<size_t> (i)] =
                amplitude * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequency *
                                                          (block * kBlock + i) / kRate));
        member.publishStream (LinkMember::kPreStream, channels, 1, kBlock);
        // Pre and post get the same samples, so a reader must find the same level at the sine's
        // point in both spectra.
        member.publishStream (LinkMember::kPostStream, channels, 1, kBlock);
        // The sidechain gets no samples but is marked silent for the block, and readers then see
        // sidechainPresent as 0 and the silent level at its points.
        member.markStreamSilent (LinkMember::kSidechainStream);
        // Called once per block, after the three streams have been given their part of it.
        member.publishBlock (kBlock);
    }
}

// Maps a frequency to its index on a logarithmic axis that starts at 10 Hz and spans a ratio of
// 3000, up to 30 kHz. For 1000 Hz, ln 100 / ln 3000 is about 0.575, so the point lies 57.5 % of
// the way along; 250 Hz lies at about 40 %. Pass at least 10 Hz and less than 30 kHz: below that
// the index is negative, and 30 kHz gives kSpectrumPoints itself.
int pointOf (double frequency)
{
    return static_cast<int> (std::floor (kSpectrumPoints * std::log (frequency / 10.0) / std::log (3000.0)));
}
} // namespace

// The parameter chooses how the reader reaches the region: false shares the writer's bus object,
// true opens the region a second time by its name.
class TwoMembers : public testing::TestWithParam<bool>
{
};

TEST_P (TwoMembers, SeeEachOthersBlocks)
{
    const bool separateMappings = GetParam();
    TestRegion region;
    auto writerBus = region.bus();
    auto readerBus = separateMappings ? LinkBus::open (region.name()) : region.bus();
    ASSERT_NE (readerBus, nullptr);
    // With separate mappings the two bus objects must differ, or the second case would only repeat
    // the first. With a shared bus this compares against null, which the line above has already
    // settled.
    ASSERT_NE (readerBus.get(), separateMappings ? writerBus.get() : nullptr);

    LinkMember writer, reader;
    ASSERT_TRUE (writer.open (writerBus));
    ASSERT_TRUE (reader.open (readerBus));
    writer.setSampleRate (kRate);
    const int slot = writer.getSlot();

    // Parameters: more than fit are cut to 512.
    std::vector<float> values (600);
    // The values run from 0 to 0.99 and repeat every 100 entries. They stay within the range
    // readers clamp to, so they must come back exactly, and neighbours differ, so a copy shifted
    // by one entry would show.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float> (i % 100) / 100.0f;
    writer.publishParameters (static_cast<int> (values.size()), 0xabcdef01, values.data());

    ParameterBlock parameters{};
    ASSERT_TRUE (readerBus->readParameters (slot, parameters));
    EXPECT_EQ (parameters.count, kMaxParameters);
    EXPECT_EQ (parameters.layoutHash, 0xabcdef01u);
    for (int i = 0; i < kMaxParameters; ++i)
        ASSERT_EQ (parameters.values[i], values[static_cast<size_t> (i)]) << i;

    // Status: stamped with the clock when published.
    StatusBlock status{};
    // A planted time far from the present clock. Reading back a value between the two clock
    // readings around the publication proves that publishStatus replaced it.
    status.publishedAt = 12345;
    status.reportedLatency = 3072;
    status.sourceSlot = reader.getSlot();
    status.alignmentStatus = 3;
    status.slackMs = 62.5f;
    status.cutProfile[63] = -7.5f;
    status.solo[23] = 1;
    const auto before = static_cast<std::uint64_t> (linkClockMicros());
    writer.publishStatus (status);

    StatusBlock read{};
    ASSERT_TRUE (readerBus->readStatus (slot, read));
    EXPECT_GE (read.publishedAt, before);
    EXPECT_LE (read.publishedAt, static_cast<std::uint64_t> (linkClockMicros()));
    EXPECT_EQ (read.reportedLatency, 3072);
    EXPECT_EQ (read.sourceSlot, reader.getSlot());
    EXPECT_EQ (read.alignmentStatus, 3);
    EXPECT_EQ (read.slackMs, 62.5f);
    EXPECT_EQ (read.cutProfile[63], -7.5f);
    EXPECT_EQ (read.solo[23], 1);

    // Spectra: a 1 kHz sine at -6 dB on pre and post, a silent sidechain.
    SpectraBlock spectra{};
    // A slot whose spectra were never published is still readable: the read succeeds, with
    // publication 0 and silent levels.
    ASSERT_TRUE (readerBus->readSpectra (slot, spectra));
    EXPECT_EQ (spectra.publication, 0) << "nothing analysed yet";
    EXPECT_EQ (spectra.post[pointOf (1000.0)], kSilentLevel);

    publishSine (writer, 1000.0, 0.5f);
    ASSERT_TRUE (readerBus->readSpectra (slot, spectra));
    EXPECT_GE (spectra.publication, 1);
    EXPECT_EQ (spectra.sampleRate, 48000.0f);
    EXPECT_EQ (spectra.sidechainPresent, 0);
    // Amplitude 0.5 is 20 * log10 (0.5) = -6.02 dB. The tolerance of 1 dB leaves room for a sine
    // that does not fall exactly on a point.
    EXPECT_NEAR (spectra.post[pointOf (1000.0)], -6.02f, 1.0f);
    EXPECT_NEAR (spectra.pre[pointOf (1000.0)], -6.02f, 1.0f);
    // Two octaves below the sine the level must have dropped under -60 dB, so a spectrum that
    // smears the tone over the axis fails here.
    EXPECT_LT (spectra.post[pointOf (250.0)], -60.0f);
    for (float level : spectra.sidechain)
        ASSERT_EQ (level, kSilentLevel);

    EXPECT_EQ (readerBus->slotTrackName (slot), "");
    writer.publishTrackName ("Lead vocal", true);
    EXPECT_EQ (readerBus->slotTrackName (slot), "Lead vocal");
}

INSTANTIATE_TEST_SUITE_P (Link, TwoMembers, testing::Values (false, true),
                          [] (const auto& test) { return test.param ? "SeparateMappings" : "SharedBus"; });

TEST (LinkBlocks, ReadersNeverAcceptATornBlock)
{
    TestRegion region;
    LinkMember writer;
    ASSERT_TRUE (writer.open (region.bus()));
    auto bus = region.bus();
    const int slot = writer.getSlot();

    // Every block the writer publishes holds one value throughout; a torn copy mixes two.
    std::atomic<bool> stop{false};
    std::thread writing (
        [&]
        {
            StatusBlock status{};
            std::vector<float> values (kMaxParameters);
            for (int round = 1; !stop.load(); ++round)
            {
                // Stays within 0 to 0.999, so the clamping of parameter values cannot alter it and
                // hide or fake a mismatch. Round 1234 gives 0.234.
                const float v = static_cast<float> (round % 1000) / 1000.0f;
                std::fill (std::begin (status.cutProfile), std::end (status.cutProfile), -v);
                std::fill (std::begin (status.dynamicGain), std::end (status.dynamicGain), -v);
                status.reportedLatency = round;
                writer.publishStatus (status);

                std::fill (values.begin(), values.end(), v);
                // The round travels as the layout hash, which lets the reader work out the value
                // that belongs to it and catch a header from one round joined to values from
                // another.
                writer.publishParameters (kMaxParameters, static_cast<std::uint32_t> (round), values.data());
            }
        });

    int good = 0, torn = 0;
    // Checks in this loop must stay EXPECTs. A failing ASSERT would return with the writer thread
    // still joinable, and destroying such a std::thread terminates the process.
    for (int i = 0; i < 20000; ++i)
    {
        StatusBlock status{};
        // A refused read is no failure, since the writer may be in the middle of a block; it just
        // counts neither as good nor as torn.
        if (bus->readStatus (slot, status))
        {
            ++good;
            const float v = status.cutProfile[0];
            // Adds one for each entry that differs from the first, so torn counts mismatching
            // values, not blocks.
            for (float x : status.cutProfile)
                torn += x != v;
            for (float x : status.dynamicGain)
                torn += x != v;
        }

        ParameterBlock parameters{};
        if (bus->readParameters (slot, parameters))
        {
            ++good;
            const float v = parameters.values[0];
            EXPECT_NEAR (v, static_cast<float> (parameters.layoutHash % 1000) / 1000.0f, 1e-6f);
            for (float x : parameters.values)
                torn += x != v;
        }
    }
    stop.store (true);
    writing.join();

    EXPECT_EQ (torn, 0);
    // Without this the test would also pass if every read had been refused and nothing compared.
    EXPECT_GT (good, 0);
}

TEST (LinkBlocks, ValuesOutOfRangeAreReplacedOrRefused)
{
    TestRegion region;
    LinkMember member;
    ASSERT_TRUE (member.open (region.bus()));
    auto& bus = *region.bus();
    // Direct access to the shared record, past the member's publishing calls, to plant what those
    // calls might not let through.
    auto& raw = region.slot (member.getSlot());
    const int slot = member.getSlot();

    // Parameter counts outside 0..512 make the block unreadable; bad values are clamped.
    for (int count : {-1, 513, 1 << 30})
    {
        raw.parameters.count = count;
        ParameterBlock block{};
        // A marker that no planted count equals, so any write to the caller's block during a
        // refused read shows.
        block.count = 77;
        EXPECT_FALSE (bus.readParameters (slot, block)) << count;
        EXPECT_EQ (block.count, 77) << "the reader keeps its previous copy";
    }
    // With a valid count the block is readable again, and bad entries are mended one by one: NaN
    // becomes 0, 5 becomes 1 and minus infinity becomes 0.
    raw.parameters.count = 3;
    raw.parameters.values[0] = NAN;
    raw.parameters.values[1] = 5.0f;
    raw.parameters.values[2] = -INFINITY;
    ParameterBlock block{};
    ASSERT_TRUE (bus.readParameters (slot, block));
    EXPECT_EQ (block.values[0], 0.0f);
    EXPECT_EQ (block.values[1], 1.0f);
    EXPECT_EQ (block.values[2], 0.0f);

    // Each bad status field is replaced on its own while the read as a whole succeeds. The
    // replacement depends on the field: the source slot falls back to -1, the numbers to 0, and a
    // solo flag of 200 to 1, since it is not zero.
    raw.status.sourceSlot = 32;
    raw.status.alignmentStatus = 9;
    raw.status.reportedLatency = -5;
    raw.status.deepestCut = NAN;
    raw.status.hostSampleRate = INFINITY;
    raw.status.solo[0] = 200;
    raw.status.publishedAt = ~std::uint64_t{0};
    StatusBlock status{};
    ASSERT_TRUE (bus.readStatus (slot, status));
    EXPECT_EQ (status.sourceSlot, -1);
    EXPECT_EQ (status.alignmentStatus, 0);
    EXPECT_EQ (status.reportedLatency, 0);
    EXPECT_EQ (status.deepestCut, 0.0f);
    EXPECT_EQ (status.hostSampleRate, 0.0f);
    EXPECT_EQ (status.solo[0], 1);
    EXPECT_EQ (status.publishedAt, 0u);

    raw.spectra.post[0] = NAN;
    // A level that is absurdly high reads as silence too; it is not clamped to the top of the
    // range.
    raw.spectra.post[1] = 1e30f;
    raw.spectra.pre[0] = -1e30f;
    raw.spectra.sidechainPresent = 7;
    SpectraBlock spectra{};
    ASSERT_TRUE (bus.readSpectra (slot, spectra));
    EXPECT_EQ (spectra.post[0], kSilentLevel);
    EXPECT_EQ (spectra.post[1], kSilentLevel);
    EXPECT_EQ (spectra.pre[0], kSilentLevel);
    EXPECT_EQ (spectra.sidechainPresent, 1);

    // A counter stuck odd (a writer that died mid-write) fails every read.
    raw.statusSequence = 11;
    EXPECT_FALSE (bus.readStatus (slot, status));
    for (int bad : {-1, kSlotCount})
    {
        EXPECT_FALSE (bus.readStatus (bad, status));
        EXPECT_FALSE (bus.readSpectra (bad, spectra));
        EXPECT_FALSE (bus.readParameters (bad, block));
    }
}

TEST (LinkBlocks, AudioThreadCallsAllocateNothing)
{
    TestRegion region;
    LinkMember member, source;
    ASSERT_TRUE (member.open (region.bus()));
    ASSERT_TRUE (source.open (region.bus()));
    member.setSampleRate (kRate);
    // Gives the loop below a stream to read. It comes before the counter, like the buffers, so
    // that the count covers the calls in the loop and not the setup.
    source.publishCapture (nullptr, 4096, 0, linkClockMicros());

    std::vector<float> left (kBlock, 0.25f), right (kBlock, -0.5f), window (kBlock);
    const float* stereo[] = {left.data(), right.data()};
    StatusBlock status{};

    AllocationCounter counter;
    for (int block = 0; block < 40; ++block) // long enough to compute spectra several times
    {
        member.publishStream (LinkMember::kPreStream, stereo, 2, kBlock);
        member.publishStream (LinkMember::kSidechainStream, stereo, 1, kBlock);
        member.publishStream (LinkMember::kPostStream, stereo, 2, kBlock);
        member.publishCapture (left.data(), kBlock, block * kBlock, linkClockMicros());
        member.publishReadPosition (block * kBlock);
        member.publishBlock (kBlock);
        member.publishStatus (status);

        const auto stream = member.sourceStream (source.getSlot());
        CaptureSnapshot snapshot;
        // Copies the newest 512 samples: with a write position of 4096 the copy starts at 3584.
        if (stream.readLatest (snapshot))
            stream.copySamples (snapshot.writePosition - kBlock, kBlock, snapshot.writePosition,
                                window.data());
        // Nobody follows this member, so the call has no follower to wait for and the loop is not
        // held up.
        member.waitForFollowers (block * kBlock);
    }
    EXPECT_EQ (counter.count(), 0u);
}
