// An instance killed with SIGKILL in the middle of writing its slot: the session stays usable, the
// slot goes to a newcomer only once the dead instance's heartbeat is 2.5 s old, blocks the dead
// instance left half-written never stall a reader, and a track that followed it for Make Room goes
// on with silence as its source.
#include "../ProcessorHarness.h"
#include "link/LinkMember.h"
#include "platform/LinkClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

using namespace kelto;
using kelto::platform::linkClockMicros;

namespace
{
constexpr int kStall = 2002;
constexpr std::int64_t kStaleMicros = 2500000;

void tick (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

int slotNamed (link::LinkBus& bus, const juce::String& name)
{
    for (const auto& info : bus.listLiveSlots (linkClockMicros()))
        if (info.name == name)
            return info.slot;
    return -1;
}

double rms (const juce::AudioBuffer<float>& buffer, int channel)
{
    return static_cast<double> (buffer.getRMSLevel (channel, 0, buffer.getNumSamples()));
}

/** A track with Make Room on that follows "Vocal", processing in real time. */
class Follower
{
public:
    Follower()
    {
        harness.processor.setTrackName ("Pad");
        harness.set ("mr_on", 1.0f);
        harness.processor.setMakeRoomSource ("Vocal");
        harness.prepare (48000.0, 512);
        input = zarvo::test::makeSine (2, 512, 1000.0, 48000.0, 0.3f);
    }

    /** One block; false if it came out with a sample that is not finite. */
    bool processBlock()
    {
        block.makeCopyOf (input, true);
        harness.process (block);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                if (!std::isfinite (block.getSample (c, i)))
                    return false;
        return true;
    }

    zarvo::test::ProcessorHarness harness;
    juce::AudioBuffer<float> input, block;
};
} // namespace

TEST (KilledInstance, SessionStaysUsableAndTheSlotIsTakenOverAfterItsHeartbeatAges)
{
    Follower follower;
    auto bus = link::LinkBus::instance();
    ASSERT_NE (bus, nullptr);

    juce::ChildProcess peer;
    ASSERT_TRUE (peer.start (juce::StringArray { ZARVO_LINK_PEER, bus->regionName().c_str(), "Vocal" }, 0));

    // The follower finds the peer as its source.
    int peerSlot = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while ((peerSlot < 0 || follower.harness.processor.getSourceSlot() != peerSlot)
           && std::chrono::steady_clock::now() < deadline)
    {
        ASSERT_TRUE (follower.processBlock());
        tick (5);
        peerSlot = slotNamed (*bus, "Vocal");
    }
    ASSERT_GE (peerSlot, 0);
    ASSERT_EQ (follower.harness.processor.getSourceSlot(), peerSlot);

    // Stalled mid-write, then killed.
    ASSERT_TRUE (bus->pushCommand (peerSlot, { kStall, 0, 0.0f, 1u }));
    link::ParameterBlock parameters {};
    for (int attempt = 0; attempt < 400 && bus->readParameters (peerSlot, parameters); ++attempt)
        tick (5);
    ASSERT_FALSE (bus->readParameters (peerSlot, parameters)) << "the peer never stalled";
    ASSERT_TRUE (peer.kill());
    const auto killedAt = linkClockMicros();
    // The peer's last heartbeat, which the takeover is measured from: noticing the stall and killing
    // the peer may take a while on a busy machine.
    std::int64_t lastBeat = -1;
    for (const auto& info : bus->listLiveSlots (killedAt))
        if (info.slot == peerSlot)
            lastBeat = killedAt - info.heartbeatAgeMicros;
    ASSERT_GE (lastBeat, 0) << "the peer's slot was stale before it was killed";

    // Every other slot taken, so that the dead one is the only one a newcomer can have.
    std::vector<std::unique_ptr<link::LinkMember>> others;
    for (;;)
    {
        auto member = std::make_unique<link::LinkMember>();
        if (!member->open (bus))
            break;
        others.push_back (std::move (member));
    }

    link::LinkMember newcomer;
    std::int64_t joinedAt = 0;
    while (linkClockMicros() - killedAt < kStaleMicros + 1500000)
    {
        ASSERT_TRUE (follower.processBlock());
        for (auto& member : others)
            member->heartbeat();
        if (joinedAt == 0 && newcomer.open (bus))
            joinedAt = linkClockMicros();
        tick (5);
    }

    ASSERT_NE (joinedAt, 0) << "the dead instance's slot was never taken over";
    EXPECT_EQ (newcomer.getSlot(), peerSlot);
    EXPECT_GE (joinedAt - lastBeat, kStaleMicros) << "taken over while its heartbeat was young";

    // The newcomer's slot reads cleanly again: nothing of the dead writer's open sequences is left.
    newcomer.publishTrackName ("Newcomer", false);
    const float values[] = { 0.5f, 0.25f };
    newcomer.publishParameters (2, 0x5EED, values);
    ASSERT_TRUE (bus->readParameters (peerSlot, parameters));
    EXPECT_EQ (parameters.count, 2);
    EXPECT_EQ (parameters.values[1], 0.25f);
    EXPECT_EQ (bus->slotTrackName (peerSlot), "Newcomer");

    // The follower lost its source and now passes its own signal through uncut.
    EXPECT_EQ (follower.harness.processor.getSourceSlot(), -1);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE (follower.processBlock());
    EXPECT_NEAR (juce::Decibels::gainToDecibels (rms (follower.block, 0) / rms (follower.input, 0)), 0.0, 0.5);
}
