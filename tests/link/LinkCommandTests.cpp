// The command queue of a slot: commands with any code, index and value arrive intact and in order
// (what they mean is the receiving processor's business), the 257th into an undrained slot is
// refused, slots that are not ready take none, and many senders against one receiver lose nothing.
#include "TestRegion.h"
#include "link/LinkMember.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <set>
#include <thread>

using namespace kelto::link;
using zarvo::test::TestRegion;

namespace
{
// NaN compares unequal even to itself, so two NaN values are accepted as equal here; otherwise the
// command that carries NAN could never match.
bool sameCommand (const LinkCommand& a, const LinkCommand& b)
{
    return a.code == b.code && a.index == b.index && a.sender == b.sender &&
           (a.value == b.value || (std::isnan (a.value) && std::isnan (b.value)));
}
} // namespace

TEST (LinkCommands, ArriveIntactInOrder)
{
    TestRegion region;
    LinkMember receiver, sender;
    ASSERT_TRUE (receiver.open (region.bus()));
    ASSERT_TRUE (sender.open (region.bus()));
    const auto from = static_cast<std::uint32_t> (sender.getToken());

    // The 17 commands fit into the 256 cells, so they can be pushed before the first one is taken
    // out. The last one carries a sender that is not this member's token and must still arrive
    // unchanged.
    const LinkCommand commands[] = {
        {1, 0, 0.5f, from},        {1, 382, 1.7f, from},     {1, 511, -3.0f, from},   {1, 512, 0.25f, from},
        {1, -1, 0.0f, from},       {2, INT_MAX, 1.0f, from}, {3, INT_MIN, NAN, from}, {4, 23, 1.0f, from},
        {4, 24, 1.0f, from},       {5, 0, 0.0f, from},       {6, 0, 0.0f, from},      {7, 0, 0.0f, from},
        {8, -1, 0.0f, from},       {8, 31, 0.0f, from},      {8, 32, 0.0f, from},     {0, 0, INFINITY, from},
        {99, 7, 1.0f, 0xdeadbeef},
    };
    for (const auto& command : commands)
        EXPECT_TRUE (region.bus()->pushCommand (receiver.getSlot(), command));

    for (const auto& expected : commands)
    {
        const auto received = receiver.popCommand();
        // An ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE (received.has_value());
        EXPECT_TRUE (sameCommand (*received, expected))
            << "code " << expected.code << " index " << expected.index;
    }
    EXPECT_FALSE (receiver.popCommand().has_value());
}

// Fills the queue to the brim, frees part of it, fills it again and drains it, checking the order
// by the commands' indices.
TEST (LinkCommands, FullQueueRefusesAndRecovers)
{
    TestRegion region;
    LinkMember receiver;
    ASSERT_TRUE (receiver.open (region.bus()));
    auto& bus = *region.bus();
    const int slot = receiver.getSlot();

    // Several rounds, so the positions run well past the 256 cells.
    int next = 0, expected = 0;
    // Each round pushes 256 + 100 commands, so five rounds take 1780 positions, almost seven times
    // around the cells.
    for (int round = 0; round < 5; ++round)
    {
        // next advances only when a push succeeds, so the refused index is used again later and
        // the sequence has no gap. next - expected is therefore the number of commands queued.
        while (bus.pushCommand (slot, {1, next, 0.0f, 1}))
            ++next;
        EXPECT_EQ (next - expected, kCommandCells) << "the 257th command is refused";

        // Taking 100 leaves 156 queued, and the 100 pushes that follow bring it back to 256, so
        // the next push must be refused again. This shows that freed cells become usable before
        // the queue is empty.
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (receiver.popCommand()->index, expected++);
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE (bus.pushCommand (slot, {1, next++, 0.0f, 1}));
        EXPECT_FALSE (bus.pushCommand (slot, {1, next, 0.0f, 1}));

        while (auto command = receiver.popCommand())
            ASSERT_EQ (command->index, expected++);
        EXPECT_EQ (expected, next);
    }
}

TEST (LinkCommands, OnlyReadySlotsTakeCommands)
{
    TestRegion region;
    LinkMember member;
    ASSERT_TRUE (member.open (region.bus()));
    auto& bus = *region.bus();

    EXPECT_TRUE (bus.pushCommand (member.getSlot(), {6, 0, 0.0f, 1}));
    for (int bad : {-1, kSlotCount, INT_MAX, INT_MIN})
        EXPECT_FALSE (bus.pushCommand (bad, {6, 0, 0.0f, 1})) << bad;
    EXPECT_FALSE (bus.pushCommand (member.getSlot() + 1, {6, 0, 0.0f, 1})) << "free slot";

    // The member still holds the slot; clearing this flag alone must be enough to turn commands
    // away.
    region.slot (member.getSlot()).ready = 0; // claimed, still initialising
    EXPECT_FALSE (bus.pushCommand (member.getSlot(), {6, 0, 0.0f, 1}));
}

TEST (LinkCommands, ManySendersLoseNothing)
{
    TestRegion region;
    LinkMember receiver;
    ASSERT_TRUE (receiver.open (region.bus()));
    auto bus = region.bus();
    const int slot = receiver.getSlot();

    constexpr int kSenders = 4;
    constexpr int kEach = 2000;
    // Bounds the senders and the receiver alike: a lost command would otherwise keep the receiving
    // loop waiting forever, and a queue that stays full would keep a sender retrying.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    const auto beforeDeadline = [&] { return std::chrono::steady_clock::now() < deadline; };

    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s)
        senders.emplace_back (
            [&, s]
            {
                // The code names the sender, and index and value both carry the running number, so
                // a command mixed from two pushes shows. Once the deadline has passed, a refused
                // push is dropped instead of retried, which lets the thread finish and be joined.
                for (int i = 0; i < kEach; ++i)
                    while (!bus->pushCommand (
                               slot, {s, i, static_cast<float> (i), static_cast<std::uint32_t> (s)}) &&
                           beforeDeadline())
                        std::this_thread::yield(); // full: wait for the receiver
            });

    // Each sender's commands come out in the order it sent them, with their own values.
    std::vector<int> nextFrom (kSenders, 0);
    int received = 0, outOfOrder = 0;
    while (received < kSenders * kEach && beforeDeadline())
    {
        if (auto command = receiver.popCommand())
        {
            const bool known = command->code >= 0 && command->code < kSenders;
            // known is tested first, so a corrupt code never indexes the vector. The expected
            // number advances even on a mismatch, so after one lost command the later ones from
            // that sender count as out of order as well.
            if (!known || command->index != nextFrom[static_cast<size_t> (command->code)]++ ||
                command->value != static_cast<float> (command->index))
                ++outOfOrder;
            // Counts bad commands too, so the loop ends after 8000 arrivals and the order is
            // judged separately.
            ++received;
        }
    }
    for (auto& t : senders)
        t.join();
    EXPECT_EQ (outOfOrder, 0);
    EXPECT_EQ (received, kSenders * kEach);
}
