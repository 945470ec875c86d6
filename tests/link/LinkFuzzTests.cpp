// Garbage in the shared region: while another thread keeps filling slots with random bytes and
// hostile counts, positions, sequences and slot numbers, members publish, poll and read every slot.
// Nothing crashes, nothing reaches outside the mapping or the members' buffers (run it under
// AddressSanitizer to see that), and everything handed back stays in its documented range.
#include "TestRegion.h"
#include "link/LinkMember.h"
#include "platform/LinkClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

using namespace kelto::link;
using kelto::platform::linkClockMicros;
using zarvo::test::TestRegion;

namespace
{
/** Plants garbage the way a broken or hostile writer could. */
class Vandal
{
public:
    // The region is held by reference and must outlive this object. The noise is drawn once here,
    // so a strike only copies from it, and the same seed gives the same damage in the same order.
    Vandal (TestRegion& r, std::uint32_t seed) : region (r), random (seed)
    {
        noise.resize (kSlotSize);
        for (auto& b : noise)
            b = static_cast<std::uint8_t> (random());
    }

    // Does one of six kinds of damage. A slot is drawn first in all cases, even for the header
    // case, which doesn't use it.
    void strike()
    {
        auto& slot = region.slot (pick (kSlotCount));
        switch (pick (6))
        {
        case 0: // a run of random bytes anywhere in the slot
        {
            // The run is 1 to 4096 bytes long and its offset stays below kSlotSize - length, so it
            // ends inside the slot. The source ends at byte 999 + 4096 = 5095 of the noise at the
            // latest, so the noise must be at least that long.
            const auto length = static_cast<size_t> (pick (4096) + 1);
            const auto offset = static_cast<size_t> (pick (static_cast<int> (kSlotSize - length)));
            std::memcpy (reinterpret_cast<std::uint8_t*> (&slot) + offset, noise.data() + pick (1000),
                         length);
            break;
        }
        case 1: // the identity and liveness fields
            slot.owner = pickWide();
            // Half of these strikes store the current time, so that garbage also turns up behind a
            // plausible heartbeat.
            slot.heartbeat = pick (2) == 0 ? static_cast<std::uint64_t> (linkClockMicros()) : pickWide();
            slot.ready = pickInt();
            slot.makeRoomSource = pick (2) == 0 ? pick (kSlotCount) : pickInt();
            slot.ownLatency = pickInt();
            slot.readPosition = static_cast<std::int64_t> (pickWide());
            slot.flags = pickInt();
            break;
        case 2: // sequence counters and the parameter count
            slot.nameSequence = pickInt();
            slot.spectraSequence = pickInt();
            slot.statusSequence = pickInt();
            // An odd sequence marks a block as being written. Clearing the lowest bit (511 becomes
            // 510, -1 becomes -2) makes it look finished, so that readers go on to the hostile
            // count below.
            slot.parameterSequence = pickInt() & ~1;
            slot.parameters.count = pickInt();
            // Random bytes fill the whole field, so a terminating zero is not guaranteed and
            // readers must limit the length themselves.
            std::memcpy (slot.name, noise.data() + pick (1000), sizeof (slot.name));
            break;
        case 3: // the command queue
            slot.commandEnqueue = pickInt();
            slot.commandDequeue = pickInt();
            for (int i = 0; i < 8; ++i)
                slot.commands[pick (kCommandCells)].sequence = pickInt();
            break;
        case 4: // the capture counters and records
            slot.captureWritePosition = pickWide();
            slot.captureBlockCount = pickInt();
            slot.captureSampleRate = pickInt();
            for (int i = 0; i < 8; ++i)
            {
                auto& record = slot.captureRecords[pick (kCaptureRecords)];
                record.writePosition = pickWide();
                record.hostPosition = static_cast<std::int64_t> (pickWide());
                record.linkClock = pickWide();
                record.sampleCount = pickInt();
            }
            break;
        default: // the header's counters
            region.header().changeCounter = pickInt();
            region.header().nextInstanceNumber = pickInt();
            break;
        }
    }

private:
    // Returns 0 to range - 1. The range must be positive, as zero would divide by zero.
    int pick (int range) { return static_cast<int> (random() % static_cast<std::uint32_t> (range)); }

    // One call in three gives a random 32-bit pattern, negative ones included. The others take an
    // edge value: zero, the signs, neighbours of powers of two, or the extremes of int.
    int pickInt()
    {
        const int special[] = {0,   1,   -1,   2,    31,    32,    255,     256,    511,
                               512, 513, 1023, 1024, 65535, 65536, INT_MIN, INT_MAX};
        return pick (3) == 0 ? static_cast<int> (random())
                             : special[pick (static_cast<int> (std::size (special)))];
    }

    // Works like pickInt for 64 bits. Many callers cast the result to signed, where all ones
    // becomes -1 and the top bit alone becomes the lowest value. The entry 1 << 62 is the first
    // position that poll() counts as out of range.
    std::uint64_t pickWide()
    {
        const std::uint64_t special[] = {0,
                                         1,
                                         ~std::uint64_t{0},
                                         std::uint64_t{1} << 63,
                                         (std::uint64_t{1} << 63) + 1,
                                         std::uint64_t{1} << 62,
                                         65536,
                                         57344};
        if (pick (3) == 0)
            return (static_cast<std::uint64_t> (random()) << 32) | random();
        return special[pick (static_cast<int> (std::size (special)))];
    }

    TestRegion& region;
    std::mt19937 random;
    std::vector<std::uint8_t> noise;
};

/** Drives members and readers through every call, counting results outside their ranges. */
class Exerciser
{
public:
    // The 20000 samples match the longest capture that publish() offers. Whether a member got a
    // slot is not checked here, because round() tries again for inactive ones.
    Exerciser (std::shared_ptr<LinkBus> b, std::uint32_t seed) : bus (std::move (b)), random (seed)
    {
        samples.resize (20000);
        for (auto& s : samples)
            s = std::uniform_real_distribution<float> (-1.0f, 1.0f) (random);
        values.resize (600, 0.5f);
        for (auto& m : members)
            m.open (bus);
    }

    // The number sets the published positions and the calls made only every 25th round, so callers
    // should keep it rising.
    void round (int number)
    {
        for (auto& member : members)
        {
            if (!member.isActive())
                member.open (bus); // may find every slot taken by garbage
            publish (member, number);
            poll (member, number);
        }
        readEverySlot();
    }

    int violations = 0;

    // How often the interesting paths were reached, so that the test cannot quietly degenerate
    // into members that never get a slot.
    int samplesCopied = 0, untornReads = 0;

private:
    int pick (int range) { return static_cast<int> (random() % static_cast<std::uint32_t> (range)); }
    // Counts instead of asserting, so one bad value doesn't end the run. The count is a plain int
    // and must stay on the thread that calls round().
    void expect (bool ok) { violations += ok ? 0 : 1; }

    void publish (LinkMember& member, int number)
    {
        const float* channels[] = {samples.data(), samples.data() + 5000};
        // At most 3000 samples are read per channel. The second channel starts at 5000 and so ends
        // by 8000, within the 20000 available.
        const int n = pick (3000) + 1;
        for (int stream = -1; stream <= 3; ++stream)
            member.publishStream (stream, channels, pick (2) + 1, n);
        member.markStreamSilent (pick (4));
        member.publishBlock (n);
        member.publishStatus (StatusBlock{});
        // One call in four passes a null pointer with a positive count.
        member.publishCapture (pick (4) == 0 ? nullptr : samples.data(), pick (20000) + 1,
                               pick (2) == 0 ? kUnknownPosition : number * 1000, linkClockMicros());
        // The position is negative in rounds below 60: round 0 gives -60000.
        member.publishReadPosition (pick (2) == 0 ? kWaitingPosition : number * 1000 - 60000);
        // Counts run from -50 to 649 while values holds 600 entries, so this relies on the member
        // limiting the count before it reads.
        member.publishParameters (pick (700) - 50, 7, values.data());
        // Each repeat takes three bytes in UTF-8, a two-byte letter and an x. The longest name is
        // 59 * 3 = 177 bytes, far above the 63 that readers may get back.
        member.publishTrackName (
            juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9x"), pick (60)), pick (2) == 0);
        member.publishColour (static_cast<std::uint32_t> (random()));
        member.setFlag (1 << pick (3), pick (2) == 0);
        member.publishUndoState (pick (2) == 0, pick (2) == 0);
        member.publishMakeRoomSource (pick (40) - 4, pick (100000) - 10);
        if (number % 25 == 0)
            member.setSampleRate (pick (2) == 0 ? 44100.0 : 0.0);
    }

    void poll (LinkMember& member, int number)
    {
        member.heartbeat();
        const int latency = member.mirrorLatency();
        expect (latency >= 0 && latency <= (1 << 20));
        // The limit ends the loop even if garbage counters or the other thread keep the queue
        // looking full.
        for (int i = 0; i < 300 && member.popCommand(); ++i)
        {
        }
        if (number % 25 == 0)
            member.waitForFollowers (number * 1000);

        // Includes one slot number below the valid range and one above it.
        for (int slot = -1; slot <= kSlotCount; ++slot)
        {
            const auto stream = member.sourceStream (slot);
            CaptureSnapshot snapshot;
            if (!stream.readLatest (snapshot))
                continue;

            // Positions below 2^62 leave headroom, so adding or subtracting the sample counts used
            // here cannot overflow 64 bits.
            const auto limit = std::int64_t{1} << 62;
            expect (snapshot.writePosition >= 0 && snapshot.writePosition < limit);
            if (snapshot.hasRecord)
                expect (snapshot.recordSampleCount > 0 && snapshot.recordSampleCount <= kCaptureRingSize &&
                        snapshot.recordWritePosition >= 0 && snapshot.recordLinkClock >= 0);

            // Exactly sized buffers, so that a write past the end is caught by the sanitizer.
            const int n = pick (4096);
            std::vector<float> window (static_cast<size_t> (n));
            // The newest n samples, the start of the record, a place up to 99999 samples back, and
            // one at or before zero. The first is negative too when fewer than n samples were
            // written. Copying nothing is a valid answer to any of them.
            const std::int64_t starts[] = {snapshot.writePosition - n, snapshot.recordWritePosition,
                                           snapshot.writePosition - pick (100000), -pick (1000)};
            for (auto start : starts)
            {
                const int copied = stream.copySamples (start, n, snapshot.writePosition, window.data());
                expect (copied >= 0 && copied <= n);
                samplesCopied += copied;
            }
        }
    }

    void readEverySlot()
    {
        const auto now = linkClockMicros();
        const auto live = bus->listLiveSlots (now);
        expect (live.size() <= static_cast<size_t> (kSlotCount));
        for (const auto& info : live)
            expect (info.slot >= 0 && info.slot < kSlotCount && info.name.getNumBytesAsUTF8() <= 63);

        // Goes two slot numbers beyond each end. The first three results are dropped, since those
        // calls only have to return.
        for (int slot = -2; slot <= kSlotCount + 1; ++slot)
        {
            bus->isSlotAlive (slot, now);
            bus->slotColour (slot);
            bus->slotFlags (slot);
            expect (bus->slotTrackName (slot).getNumBytesAsUTF8() <= 63);

            SpectraBlock spectra;
            if (bus->readSpectra (slot, spectra))
            {
                ++untornReads;
                // Comparisons with NaN are false, so a NaN in either array counts as a violation
                // as well.
                for (int k = 0; k < kSpectrumPoints; ++k)
                    expect (spectra.post[k] >= -200.0f && spectra.post[k] <= 200.0f &&
                            spectra.sidechain[k] >= -200.0f);
            }

            StatusBlock status;
            if (bus->readStatus (slot, status))
                expect (status.sourceSlot >= -1 && status.sourceSlot < kSlotCount &&
                        status.alignmentStatus >= 0 && status.alignmentStatus <= 4 &&
                        status.reportedLatency >= 0 && std::isfinite (status.slackMs));

            ParameterBlock parameters;
            if (bus->readParameters (slot, parameters))
            {
                // A bad count is only recorded here and doesn't stop the loop below.
                expect (parameters.count >= 0 && parameters.count <= kMaxParameters);
                for (int i = 0; i < parameters.count; ++i)
                    expect (parameters.values[i] >= 0.0f && parameters.values[i] <= 1.0f);
            }

            bus->pushCommand (slot, {pick (10), pick (1000) - 500, 0.5f, 1});
        }

        // -1 means that no slot was free. The claim isn't given back, because the release below
        // uses another token, so slots can become scarce for the members.
        const int claimed = bus->claimSlot ((static_cast<std::uint64_t> (random()) << 32) | random());
        expect (claimed >= -1 && claimed < kSlotCount);
        bus->releaseSlot (claimed, 12345); // someone else's token: nothing happens
    }

    std::shared_ptr<LinkBus> bus;
    std::mt19937 random;
    std::array<LinkMember, 3> members;
    std::vector<float> samples, values;
};
} // namespace

TEST (LinkFuzz, GarbageInTheRegion)
{
    TestRegion region;
    // Every use of the exerciser stays on the test's own thread. Only the region is shared with
    // the vandal.
    Exerciser exerciser (region.bus(), 2024);

    // First taking turns (reproducible), then with the vandal running alongside.
    Vandal inline_ (region, 1);
    // Four strikes before each round make 600 in this phase.
    for (int round = 0; round < 150; ++round)
    {
        for (int strike = 0; strike < 4; ++strike)
            inline_.strike();
        exerciser.round (round);
    }

    std::atomic<bool> stop{false};
    std::thread vandal (
        [&]
        {
            // Has its own generator and noise, so the two threads share nothing but the region and
            // the stop flag.
            Vandal v (region, 2);
            while (!stop.load())
                v.strike();
        });
    // The numbering goes on from the first phase, so the published positions keep rising.
    for (int round = 150; round < 400; ++round)
        exerciser.round (round);
    // Must come before the join, as the thread's loop has no other way out.
    stop.store (true);
    vandal.join();

    EXPECT_EQ (exerciser.violations, 0);
    // Without these two checks, the test would also pass if every read had been refused.
    EXPECT_GT (exerciser.samplesCopied, 0);
    EXPECT_GT (exerciser.untornReads, 0);
}
