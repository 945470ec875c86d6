// Instances on one session link as the processor drives it: they see each other's names and
// parameters, execute the commands other instances send (with bad indices ignored), resolve the
// Make Room source by track name, and a source mirrors the latency of the track that follows it.
#include "MessageLoop.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace kelto;
using zarvo::test::runMessageLoopUntil;

namespace
{

class Session : public testing::Test
{
protected:
    Session()
    {
        lead.processor.setTrackName ("Vocal");
        follower.processor.setTrackName ("Pad");
        lead.prepare (48000.0, 512);
        follower.prepare (48000.0, 512);
        EXPECT_TRUE (runMessageLoopUntil ([this] {
            return bus().slotTrackName (lead.processor.getLinkSlot()) == "Vocal"
                   && bus().slotTrackName (follower.processor.getLinkSlot()) == "Pad";
        })) << "names are published on the processors' timers";
    }

    link::LinkBus& bus() { return *lead.processor.getLinkMember().getBus(); }

    void send (zarvo::test::ProcessorHarness& to, int code, int index, float value)
    {
        ASSERT_TRUE (bus().pushCommand (to.processor.getLinkSlot(), { code, index, value, 1u }));
    }

    float value (zarvo::test::ProcessorHarness& harness, const char* id)
    {
        return harness.processor.getParameterTree().getRawParameterValue (id)->load();
    }

    zarvo::test::ProcessorHarness lead, follower;
};
} // namespace

TEST_F (Session, InstancesSeeEachOther)
{
    ASSERT_TRUE (lead.processor.isLinked());
    ASSERT_TRUE (follower.processor.isLinked());
    EXPECT_NE (lead.processor.getLinkSlot(), follower.processor.getLinkSlot());
    EXPECT_EQ (bus().slotTrackName (follower.processor.getLinkSlot()), "Pad");

    follower.set ("out_gain", 6.0f);
    link::ParameterBlock block {};
    ASSERT_TRUE (runMessageLoopUntil ([&] {
        return bus().readParameters (follower.processor.getLinkSlot(), block) && block.count > 360
               && std::abs (block.values[360] - 0.6f) < 1.0e-6f;
    }));
    EXPECT_EQ (block.layoutHash, lead.processor.getLayoutHash());
    EXPECT_EQ (block.count, 383);
    EXPECT_NEAR (block.values[360], 0.6f, 1.0e-6f);
}

TEST_F (Session, CommandsAreExecutedAndBadIndicesIgnored)
{
    const auto before = value (follower, "out_gain");
    send (follower, 1, 360, 0.75f);  // out_gain to +15 dB
    send (follower, 1, -1, 1.0f);
    send (follower, 1, 383, 1.0f);
    send (follower, 1, 600, 1.0f);
    send (follower, 4, 2, 1.0f);     // solo band 3
    send (follower, 4, 24, 1.0f);    // no band 25
    send (follower, 99, 0, 1.0f);    // unknown code
    send (follower, 4, 5, 1.0f);     // solo band 6: once it is, every command above was taken
    ASSERT_TRUE (runMessageLoopUntil ([&] { return follower.processor.getSoloFlag (5); }));

    EXPECT_FLOAT_EQ (value (follower, "out_gain"), 15.0f);
    EXPECT_NE (before, 15.0f);
    EXPECT_TRUE (follower.processor.getSoloFlag (2));
    EXPECT_EQ (value (follower, "show_notes"), 0.0f);

    // Undo through commands: record, change, record, undo, redo.
    send (follower, 5, 0, 0.0f);
    send (follower, 1, 360, 0.25f);
    send (follower, 5, 0, 0.0f);
    send (follower, 6, 0, 0.0f);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return follower.processor.canRedo(); }));
    EXPECT_FLOAT_EQ (value (follower, "out_gain"), 15.0f);
    send (follower, 7, 0, 0.0f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return value (follower, "out_gain") == -15.0f; }));
}

TEST_F (Session, ChoosingASourceBySlotFollowsItsName)
{
    send (follower, 8, follower.processor.getLinkSlot(), 0.0f); // its own slot: ignored
    send (follower, 4, 5, 1.0f);                                // solo band 6, taken after it
    ASSERT_TRUE (runMessageLoopUntil ([&] { return follower.processor.getSoloFlag (5); }));
    EXPECT_EQ (follower.processor.getMakeRoomSource(), "");

    send (follower, 8, lead.processor.getLinkSlot(), 0.0f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return follower.processor.getSourceSlot() == lead.processor.getLinkSlot(); }));
    EXPECT_EQ (follower.processor.getMakeRoomSource(), "Vocal");

    send (follower, 8, -1, 0.0f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return follower.processor.getMakeRoomSource().isEmpty(); }));
}

// The source track is delayed by the latency of the track that follows it, so both stay in time.
TEST_F (Session, SourceMirrorsTheFollowersLatency)
{
    follower.set ("mr_on", 1.0f);
    follower.processor.setMakeRoomSource ("Vocal");
    // The follower publishes its latency, the lead reads it as its mirror, then reports it.
    ASSERT_TRUE (runMessageLoopUntil ([&] {
        const int own = follower.processor.getLatencyOwn();
        return own > 0 && lead.processor.getLatencySamples() == own;
    })) << "follower " << follower.processor.getLatencyOwn() << ", lead " << lead.processor.getLatencySamples();
    const int followerLatency = follower.processor.getLatencyOwn();
    EXPECT_EQ (lead.processor.getMirrorLatency(), followerLatency);
    EXPECT_EQ (lead.processor.getLatencySamples(), followerLatency);
    EXPECT_EQ (lead.processor.getLatencyOwn(), 0);

    // The lead's audio now comes out delayed by that latency.
    juce::AudioBuffer<float> impulse (2, 16384);
    impulse.clear();
    impulse.setSample (0, 10, 1.0f);
    const auto output = lead.run (impulse, 512);
    int peak = 0;
    for (int i = 0; i < output.getNumSamples(); ++i)
        if (std::abs (output.getSample (0, i)) > std::abs (output.getSample (0, peak)))
            peak = i;
    EXPECT_EQ (peak, 10 + followerLatency);
}

// A session render end to end: the follower ducks around the source's frequency only while the
// source plays, and both stems come out delayed by the same latency, so they stay aligned.
TEST_F (Session, FollowerMakesRoomWhereTheSourcePlaysAndStemsStayAligned)
{
    follower.set ("mr_on", 1.0f);
    follower.processor.setMakeRoomSource ("Vocal");
    follower.processor.setNonRealtime (true);
    lead.processor.setNonRealtime (true);
    lead.prepare (48000.0, 512);
    follower.prepare (48000.0, 512);
    ASSERT_TRUE (runMessageLoopUntil ([&] {
        const int own = follower.processor.getLatencySamples();
        return own > 0 && lead.processor.getLatencySamples() == own;
    }));
    const int latency = follower.processor.getLatencySamples();

    constexpr int length = 563 * 512; // six seconds and a little, in whole blocks
    // The source sings 1 kHz in the even seconds; the follower holds 1 kHz and 200 Hz throughout.
    juce::AudioBuffer<float> source (2, length), track (2, length);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / 48000.0;
        const float tone = static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t));
        const float low = static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 200.0 * t));
        const float singing = static_cast<int> (t) % 2 == 0 ? 0.5f : 0.0f;
        for (int c = 0; c < 2; ++c)
        {
            source.setSample (c, i, singing * tone);
            track.setSample (c, i, 0.3f * tone + 0.3f * low);
        }
    }

    juce::AudioBuffer<float> leadOut (2, length), followerOut (2, length);
    juce::AudioBuffer<float> block (lead.totalChannels(), 512), followerBlock (follower.totalChannels(), 512);
    for (int start = 0; start < length; start += 512)
    {
        lead.playHead.position = follower.playHead.position = start;
        for (int c = 0; c < 2; ++c)
        {
            block.copyFrom (c, 0, source, c, start, 512);
            followerBlock.copyFrom (c, 0, track, c, start, 512);
        }
        juce::MidiBuffer midi;
        lead.processor.processBlock (block, midi);
        follower.processor.processBlock (followerBlock, midi);
        for (int c = 0; c < 2; ++c)
        {
            leadOut.copyFrom (c, start, block, c, 0, 512);
            followerOut.copyFrom (c, start, followerBlock, c, 0, 512);
        }
    }
    EXPECT_EQ (follower.processor.getSourceSyncStatus(), kelto::SourceAligner::timelineAligned);

    // The lead's stem is its input delayed by the shared latency, sample for sample.
    for (int i = latency; i < length; i += 97)
        ASSERT_FLOAT_EQ (leadOut.getSample (0, i), source.getSample (0, i - latency)) << i;

    // Level of 1 kHz in the follower's output over the middle of each second (latency removed).
    const auto toneLevel = [&] (int second)
    {
        double sum = 0.0, count = 0.0;
        const int from = second * 48000 + 12000 + latency, to = second * 48000 + 36000 + latency;
        for (int i = from; i < to; ++i)
        {
            // Take out the 200 Hz part by subtracting the delayed input's low component.
            const double t = (i - latency) / 48000.0;
            const double low = 0.3 * std::sin (juce::MathConstants<double>::twoPi * 200.0 * t);
            const double rest = followerOut.getSample (0, i) - low;
            sum += rest * rest;
            count += 1.0;
        }
        return 10.0 * std::log10 (sum / count / (0.3 * 0.3 * 0.5));
    };

    EXPECT_LT (toneLevel (2), -4.0); // the source sings: ducked
    EXPECT_GT (toneLevel (2), -8.5); // by at most the depth
    EXPECT_GT (toneLevel (3), -1.0); // silence: untouched, but for the release
    EXPECT_GT (toneLevel (5), -1.0);
}
