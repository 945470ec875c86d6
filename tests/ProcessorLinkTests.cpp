// Instances on one session link as the processor drives it: they see each other's names and
// parameters, execute the commands other instances send (with bad indices ignored), resolve the
// Make Room source by track name, and a source mirrors the latency of the track that follows it.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace kelto;

namespace
{
void tick (int milliseconds = 60) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

class Session : public testing::Test
{
protected:
    Session()
    {
        lead.processor.setTrackName ("Vocal");
        follower.processor.setTrackName ("Pad");
        lead.prepare (48000.0, 512);
        follower.prepare (48000.0, 512);
        tick();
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
    tick();
    link::ParameterBlock block {};
    ASSERT_TRUE (bus().readParameters (follower.processor.getLinkSlot(), block));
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
    tick();

    EXPECT_FLOAT_EQ (value (follower, "out_gain"), 15.0f);
    EXPECT_NE (before, 15.0f);
    EXPECT_TRUE (follower.processor.getSoloFlag (2));
    EXPECT_EQ (value (follower, "show_notes"), 0.0f);

    // Undo through commands: record, change, record, undo, redo.
    send (follower, 5, 0, 0.0f);
    send (follower, 1, 360, 0.25f);
    send (follower, 5, 0, 0.0f);
    send (follower, 6, 0, 0.0f);
    tick();
    EXPECT_FLOAT_EQ (value (follower, "out_gain"), 15.0f);
    send (follower, 7, 0, 0.0f);
    tick();
    EXPECT_FLOAT_EQ (value (follower, "out_gain"), -15.0f);
}

TEST_F (Session, ChoosingASourceBySlotFollowsItsName)
{
    send (follower, 8, follower.processor.getLinkSlot(), 0.0f); // its own slot: ignored
    tick();
    EXPECT_EQ (follower.processor.getMakeRoomSource(), "");

    send (follower, 8, lead.processor.getLinkSlot(), 0.0f);
    tick();
    tick();
    EXPECT_EQ (follower.processor.getMakeRoomSource(), "Vocal");
    EXPECT_EQ (follower.processor.getSourceSlot(), lead.processor.getLinkSlot());

    send (follower, 8, -1, 0.0f);
    tick();
    EXPECT_EQ (follower.processor.getMakeRoomSource(), "");
}

// The source track is delayed by the latency of the track that follows it, so both stay in time.
TEST_F (Session, SourceMirrorsTheFollowersLatency)
{
    follower.set ("mr_on", 1.0f);
    follower.processor.setMakeRoomSource ("Vocal");
    tick();
    tick();

    const int followerLatency = follower.processor.getLatencyOwn();
    EXPECT_GT (followerLatency, 0);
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
