// Slots of the session: the environment switches and region names, claiming and releasing, stale
// slots taken over (and the old owner noticing), the 33rd instance running alone, and the identity
// an instance publishes (name, colour, flags, undo state) with the change counter that announces it.
#include "../ScopedEnvironment.h"
#include "TestRegion.h"
#include "link/LinkMember.h"
#include "platform/LinkClock.h"
#include "platform/SharedMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include <unistd.h>

using namespace kelto::link;
using kelto::platform::linkClockMicros;
using kelto::platform::SharedMemory;
using zarvo::test::ScopedEnvironment;
using zarvo::test::TestRegion;

namespace
{
std::int64_t secondsAgo (double seconds)
{
    return linkClockMicros() - static_cast<std::int64_t> (seconds * 1e6);
}
} // namespace

TEST (LinkEnvironment, SwitchDecidesWhetherARegionIsMade)
{
    struct Case
    {
        std::optional<std::string> value;
        bool linked;
    };
    const Case cases[] = {{"0", false}, {"1", true}, {"yes", true}, {"", true}, {std::nullopt, true}};

    for (const auto& c : cases)
    {
        const auto name = TestRegion::uniqueName();
        ScopedEnvironment link ("KELTO_LINK", c.value);
        ScopedEnvironment region ("KELTO_LINK_NAME", name.substr (1)); // the "/" is added

        {
            LinkMember member;
            EXPECT_EQ (member.open(), c.linked) << c.value.value_or ("(unset)");
            EXPECT_EQ (member.isActive(), c.linked);
            EXPECT_EQ (SharedMemory::exists (name), c.linked);
        }
        EXPECT_FALSE (SharedMemory::exists (name)) << "the last member out removes the region";
        SharedMemory::remove (name);
    }
}

TEST (LinkEnvironment, RegionNames)
{
    EXPECT_EQ (LinkBus::regionNameFor ("studio"), "/studio");
    EXPECT_EQ (LinkBus::regionNameFor ("/studio"), "/studio");
    // One session per user by default, so that no other user can take or block ours.
    const auto own = "/zarvo-eq-link-v5-" + std::to_string (::geteuid());
    EXPECT_EQ (LinkBus::regionNameFor (""), own);

    ScopedEnvironment unset ("KELTO_LINK_NAME", std::nullopt);
    EXPECT_EQ (LinkBus::regionNameFromEnvironment(), own);
}

TEST (LinkSlots, ClaimAndReleaseInJoinOrder)
{
    TestRegion region;
    LinkMember a, b, c;
    ASSERT_TRUE (a.open (region.bus()));
    ASSERT_TRUE (b.open (region.bus()));
    EXPECT_EQ (a.getSlot(), 0);
    EXPECT_EQ (b.getSlot(), 1);
    EXPECT_NE (a.getToken(), b.getToken());
    EXPECT_EQ (a.getToken() >> 32, static_cast<std::uint64_t> (::getpid()));

    const int changesBefore = region.bus()->changeCounter();
    a.close();
    EXPECT_NE (region.bus()->changeCounter(), changesBefore);
    EXPECT_EQ (region.slot (0).owner, 0u);
    EXPECT_EQ (region.slot (0).ready, 0);
    EXPECT_FALSE (region.bus()->isSlotAlive (0, linkClockMicros()));

    // The free slot is taken again first, under a new instance number that sorts it last.
    ASSERT_TRUE (c.open (region.bus()));
    EXPECT_EQ (c.getSlot(), 0);
    const auto live = region.bus()->listLiveSlots (linkClockMicros());
    ASSERT_EQ (live.size(), 2u);
    EXPECT_EQ (live[0].slot, 1);
    EXPECT_EQ (live[1].slot, 0);
    EXPECT_GT (live[1].instanceNumber, live[0].instanceNumber);
    EXPECT_EQ (live[1].owner, c.getToken());
}

TEST (LinkSlots, ThirtyThirdInstanceRunsAloneUntilASlotGoesStale)
{
    // Heartbeat ages are taken just before the claim, so that a slow machine cannot age them.
    struct Case
    {
        const char* what;
        double secondsAgo; // of slot 5's heartbeat; negative is in the future
        bool takenOver;
    };
    const Case cases[] = {
        {"heard from 2 s ago", 2.0, false},
        {"silent for 3 s", 3.0, true},
        {"a moment ahead (another process read the clock later)", -0.001, false},
        {"an hour ahead (garbage)", -3600.0, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestRegion region;
        std::vector<std::unique_ptr<LinkMember>> members;
        for (int i = 0; i < kSlotCount; ++i)
        {
            members.push_back (std::make_unique<LinkMember>());
            ASSERT_TRUE (members.back()->open (region.bus()));
        }

        // Opening 32 members can take a while under a sanitizer: all of them are alive now.
        for (auto& member : members)
            member->heartbeat();
        LinkMember extra;
        EXPECT_FALSE (extra.open (region.bus()));
        EXPECT_FALSE (extra.isActive());
        EXPECT_EQ (extra.getSlot(), -1);
        EXPECT_EQ (extra.mirrorLatency(), 0);
        EXPECT_FALSE (extra.popCommand().has_value());

        const int oldNumber = region.slot (5).instanceNumber;
        region.slot (5).heartbeat = static_cast<std::uint64_t> (secondsAgo (c.secondsAgo));
        EXPECT_EQ (extra.open (region.bus()), c.takenOver);
        if (!c.takenOver)
            continue;

        EXPECT_EQ (extra.getSlot(), 5);
        EXPECT_GT (region.slot (5).instanceNumber, oldNumber);

        // The old owner finds out at its next heartbeat, stops writing and releases nothing.
        auto& old = *members[5];
        old.heartbeat();
        EXPECT_FALSE (old.isActive());
        old.publishTrackName ("old owner", false);
        old.close();
        EXPECT_EQ (region.slot (5).owner, extra.getToken());
        EXPECT_EQ (region.bus()->slotTrackName (5), "");
        EXPECT_TRUE (region.bus()->isSlotAlive (5, linkClockMicros()));
    }
}

// A member that stalled long enough to lose its slot may wake up in the middle of a block. Whatever
// it publishes first must not land in the slot of the instance that took it over.
TEST (LinkSlots, StalledOwnerWritesNothingIntoItsSuccessorsSlot)
{
    const std::vector<float> samples (64, 0.25f), values (8, 0.75f);
    struct Case
    {
        const char* what;
        std::function<void (LinkMember&)> publish;
    };
    const Case cases[] = {
        {"sample rate", [] (LinkMember& m) { m.setSampleRate (44100.0); }},
        {"capture", [&] (LinkMember& m) { m.publishCapture (samples.data(), 64, 1000, linkClockMicros()); }},
        {"read position", [] (LinkMember& m) { m.publishReadPosition (4096); }},
        {"status", [] (LinkMember& m) { m.publishStatus (StatusBlock {}); }},
        {"block", [] (LinkMember& m) { m.publishBlock (64); }},
        {"parameters", [&] (LinkMember& m) { m.publishParameters (8, 1u, values.data()); }},
        {"make room source", [] (LinkMember& m) { m.publishMakeRoomSource (3, 100); }},
        {"track name", [] (LinkMember& m) { m.publishTrackName ("stalled", false); }},
        {"colour", [] (LinkMember& m) { m.publishColour (0xff0000ffu); }},
        {"undo state", [] (LinkMember& m) { m.publishUndoState (true, true); }},
        {"flag", [] (LinkMember& m) { m.setFlag (kFlagBypassed, true); }},
        {"heartbeat", [] (LinkMember& m) { m.heartbeat(); }},
        {"taking a command", [] (LinkMember& m) { m.popCommand(); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestRegion region;
        LinkMember stalled, successor;
        ASSERT_TRUE (stalled.open (region.bus()));
        const int slot = stalled.getSlot();
        region.slot (slot).heartbeat = static_cast<std::uint64_t> (secondsAgo (3.0));
        for (int other = 0; other < kSlotCount; ++other) // every other slot busy: the successor takes over
            if (other != slot)
            {
                region.slot (other).owner = 99;
                region.slot (other).heartbeat = static_cast<std::uint64_t> (linkClockMicros());
            }
        ASSERT_TRUE (successor.open (region.bus()));
        ASSERT_EQ (successor.getSlot(), slot);
        ASSERT_TRUE (region.bus()->pushCommand (slot, {1, 0, 0.5f, 7u})); // meant for the successor

        std::vector<std::uint8_t> before (sizeof (SlotRecord));
        std::memcpy (before.data(), &region.slot (slot), before.size());
        c.publish (stalled);
        EXPECT_EQ (std::memcmp (before.data(), &region.slot (slot), before.size()), 0);
        EXPECT_FALSE (stalled.isActive());
    }
}

TEST (LinkSlots, PublishedIdentity)
{
    TestRegion region;
    LinkMember own, other;
    ASSERT_TRUE (own.open (region.bus()));
    ASSERT_TRUE (other.open (region.bus()));
    auto& bus = *region.bus();
    const int slot = own.getSlot();

    // Each step: what to do, and whether the change counter moves.
    const std::string seventy (70, 'v');
    struct Step
    {
        const char* what;
        std::function<void()> apply;
        bool announced;
    };
    const Step steps[] = {
        {"name", [&] { own.publishTrackName ("Vocals", false); }, true},
        {"same name again", [&] { own.publishTrackName ("Vocals", false); }, false},
        {"same name, now from the host", [&] { own.publishTrackName ("Vocals", true); }, true},
        {"colour", [&] { own.publishColour (0xff3fa7e0); }, true},
        {"same colour", [&] { own.publishColour (0xff3fa7e0); }, false},
        {"editor flag", [&] { own.setFlag (kFlagEditorOpen, true); }, false},
        {"undo state", [&] { own.publishUndoState (true, false); }, false},
        {"70-character name", [&] { own.publishTrackName (seventy, true); }, true},
    };
    for (const auto& step : steps)
    {
        const int before = bus.changeCounter();
        step.apply();
        EXPECT_EQ (bus.changeCounter() != before, step.announced) << step.what;
    }

    EXPECT_EQ (bus.slotTrackName (slot), juce::String (seventy.substr (0, 63)));
    EXPECT_EQ (bus.slotColour (slot), 0xff3fa7e0u);
    EXPECT_EQ (bus.slotFlags (slot), kFlagNameFromHost | kFlagEditorOpen);
    EXPECT_EQ (region.slot (slot).undoState, 1);

    own.setFlag (kFlagBypassed, true);
    own.setFlag (kFlagEditorOpen, false);
    own.publishTrackName ("Bass", false);
    EXPECT_EQ (bus.slotFlags (slot), kFlagBypassed);

    // A cut never splits a character: 40 two-byte characters keep 31 of them (62 bytes).
    const auto accented = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 40);
    own.publishTrackName (accented, false);
    EXPECT_EQ (bus.slotTrackName (slot), accented.substring (0, 31));

    // The list shows what others see: names, colours, flags and whether blocks are flowing.
    own.publishBlock (64);
    const auto live = bus.listLiveSlots (linkClockMicros());
    ASSERT_EQ (live.size(), 2u);
    EXPECT_EQ (live[0].name, accented.substring (0, 31));
    EXPECT_EQ (live[0].colour, 0xff3fa7e0u);
    EXPECT_EQ (live[0].flags, kFlagBypassed);
    EXPECT_TRUE (live[0].active);
    EXPECT_FALSE (live[1].active);
    EXPECT_EQ (live[1].processId, static_cast<int> (::getpid()));
}

TEST (LinkSlots, BadNamesReadSafely)
{
    TestRegion region;
    LinkMember member;
    ASSERT_TRUE (member.open (region.bus()));
    auto& raw = region.slot (member.getSlot());

    // 64 bytes without a terminator, then bytes that are not UTF-8.
    std::memset (raw.name, 'x', sizeof (raw.name));
    EXPECT_EQ (region.bus()->slotTrackName (member.getSlot()), juce::String (std::string (63, 'x')));

    std::memcpy (raw.name, "ab\xff\xfe", 5);
    EXPECT_EQ (region.bus()->slotTrackName (member.getSlot()), "ab??");

    // A writer that died mid-write leaves the counter odd: readers give up and show nothing.
    raw.nameSequence = 7;
    EXPECT_EQ (region.bus()->slotTrackName (member.getSlot()), "");
    member.publishTrackName ("Keys", false);
    EXPECT_EQ (region.bus()->slotTrackName (member.getSlot()), "Keys");

    for (int bad : {-1, kSlotCount, 1 << 30})
        EXPECT_EQ (region.bus()->slotTrackName (bad), "");
}
