/*
 * Joins one instance to the session region and publishes its state there. open() claims a slot on
 * a LinkBus under a fresh token, the publish calls write into that slot, and close() gives it
 * back. Before writing to the slot, these calls compare the token in shared memory with their own,
 * because another member may have taken over a stale slot. Audio goes out in two ways: as spectra,
 * gathered by the publisher and written by publishBlock(), and as raw capture in a ring with
 * time-stamped records. In the other direction, the member reads its followers' positions and
 * latencies and pops the commands left in its slot.
 */
#include "LinkMember.h"

#include "SequenceGuard.h"
#include "SharedAtomics.h"
#include "platform/LinkClock.h"
#include "platform/ProcessInfo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>

namespace kelto::link
{
namespace
{
constexpr int kWaitRounds = 300;
constexpr auto kWaitInterval = std::chrono::microseconds (100);

// A follower between these distances behind the source is still reading the source's 65536-sample
// ring and must not be overrun; further behind it has seeked or looped and is not waited for.
constexpr std::int64_t kNearestHeldDistance = 49153;
constexpr std::int64_t kFarthestHeldDistance = 524287;

// No instance needs more latency than this (tens of seconds); larger values are garbage.
constexpr int kLargestLatency = 1 << 20;

// Larger capture blocks are published as several records, each well inside the ring.
constexpr int kLargestCaptureRecord = 16384;

// Clamping before the rounding keeps the result inside int: 44099.6 gives 44100, a negative rate
// gives 0, and so does NaN or infinity.
int roundedRate (double rate)
{
    return std::isfinite (rate) ? static_cast<int> (std::lround (std::clamp (rate, 0.0, 1.0e7))) : 0;
}

/** The UTF-8 bytes of text, at most 63, never ending inside a character. */
void copyNameBytes (const juce::String& text, char (&out)[kNameBytes])
{
    // Zeroing all 64 bytes supplies the terminating NUL and lets publishTrackName() compare whole
    // buffers with memcmp.
    std::memset (out, 0, sizeof (out));
    const char* bytes = text.toRawUTF8();
    auto length = std::strlen (bytes);
    if (length > kNameBytes - 1)
    {
        length = kNameBytes - 1;
        // Steps back until the first dropped byte starts a character. With 62 ASCII bytes and then
        // a two-byte character, length is cut to 63, bytes[63] is a continuation byte, and length
        // drops to 62, so the character is left out whole.
        while (length > 0 && (static_cast<unsigned char> (bytes[length]) & 0xC0) == 0x80)
            --length; // bytes[length] continues a character that would be cut
    }
    std::memcpy (out, bytes, length);
}
} // namespace

LinkMember::LinkMember()
{
    rememberedReadPositions.fill (kUnknownPosition);
}

LinkMember::~LinkMember()
{
    close();
}

// Puts the process id in the high 32 bits and a random number in the low 32, which are the bits a
// LinkCommand carries as its sender. Zero marks a free slot, so it is replaced by 1.
std::uint64_t LinkMember::makeToken()
{
    std::uint32_t random = 0;
    try
    {
        std::random_device device;
        random = static_cast<std::uint32_t> (device());
    }
    catch (...)
    {
        // No entropy source: the clock still tells members of one process apart.
        random = static_cast<std::uint32_t> (platform::linkClockMicros());
    }

    const auto value =
        (static_cast<std::uint64_t> (static_cast<std::uint32_t> (platform::processId())) << 32) |
        random;
    return value != 0 ? value : 1;
}

bool LinkMember::open()
{
    close();
    if (!LinkBus::isEnabledByEnvironment())
        return false;
    return open (LinkBus::instance());
}

// Leaves any earlier slot first, then claims one under a new token. When claimSlot() finds none,
// bus and slot stay unset and the member remains closed.
bool LinkMember::open (std::shared_ptr<LinkBus> busToJoin)
{
    close();
    if (busToJoin == nullptr)
        return false;

    token = makeToken();
    const int claimed = busToJoin->claimSlot (token);
    if (claimed < 0)
        return false;

    bus = std::move (busToJoin);
    slot = claimed;
    publisher = std::make_unique<SpectrumPublisher>();
    publisher->setSampleRate (sampleRate);
    publication = 0;
    captureWritten = 0;
    captureBlocks = 0;
    // Matches an empty name, so publishing an empty name first writes nothing unless the name flag
    // differs.
    std::memset (lastName, 0, sizeof (lastName));
    rememberedReadPositions.fill (kUnknownPosition);
    // Set only after the bus, slot, publisher and counters are in place, since the publish calls
    // depend on all of them.
    ownsSlot.store (true);
    // A rate given before joining could not be written then, so it is published now.
    if (sampleRateGiven)
        shared::store (record().captureSampleRate, roundedRate (sampleRate));
    return true;
}

// Releases the slot only while ownsSlot is still set; after a takeover it belongs to another
// member and is left alone. Calling this on a closed member does nothing further.
void LinkMember::close()
{
    if (bus != nullptr && slot >= 0 && ownsSlot.load())
        bus->releaseSlot (slot, token);

    ownsSlot.store (false);
    slot = -1;
    publisher.reset();
    bus.reset();
}

// The rate is kept even without a slot, so that the next open() can hand it to the new publisher
// and the region.
void LinkMember::setSampleRate (double rate)
{
    sampleRate = rate;
    sampleRateGiven = true;
    if (!ownsItsSlot())
        return;

    publisher->setSampleRate (rate);
    shared::store (record().captureSampleRate, roundedRate (rate));
}

// The owner field is read again on each call, as a takeover happens in shared memory without
// notice. Once a mismatch is seen, ownsSlot stays false until open() claims another slot.
bool LinkMember::ownsItsSlot() noexcept
{
    if (!isActive())
        return false;
    if (shared::load (record().owner) == token)
        return true;

    // Another member took the slot over as stale (this one stopped answering for seconds): from now
    // on its data is not ours to write.
    ownsSlot.store (false, std::memory_order_relaxed);
    return false;
}

//==============================================================================
void LinkMember::publishStream (int stream, const float* const* channels, int numChannels,
                                int numSamples) noexcept
{
    // The samples go to this member's own publisher, not to the slot, so the shared owner is not
    // checked here; publishBlock() does that before any spectrum is written out.
    if (isActive())
        publisher->push (stream, channels, numChannels, numSamples);
}

void LinkMember::markStreamSilent (int stream) noexcept
{
    if (isActive())
        publisher->markSilent (stream);
}

void LinkMember::publishBlock (int numSamples, bool spectraWanted) noexcept
{
    if (!ownsItsSlot())
        return;

    // Advances the publisher on every owned block, but the slot's spectra are rewritten only when
    // it reports a fresh result.
    const bool fresh = publisher->advance (numSamples, spectraWanted);
    const auto now = platform::linkClockMicros();
    auto& r = record();
    // The two times serve different tests: lastBlockTime tells whether the instance is processing
    // (within 0.4 s), heartbeat whether its slot is alive (within 2.5 s).
    shared::store (r.lastBlockTime, static_cast<std::uint64_t> (now));
    shared::store (r.heartbeat, static_cast<std::uint64_t> (now));

    if (fresh)
        writeSpectra (now);
}

void LinkMember::writeSpectra (std::int64_t now) noexcept
{
    auto& r = record();
    ++publication;
    // Keeps the number positive as a signed 32-bit value: after 2147483647 comes 1, never 0 or a
    // negative number.
    if (publication > static_cast<std::uint32_t> (std::numeric_limits<std::int32_t>::max()))
        publication = 1;

    // Built locally and zero-filled, so reserved bytes are defined, then copied under the sequence
    // counter so that readers can detect a torn block.
    SpectraBlock block {};
    block.publishedAt = static_cast<std::uint64_t> (now);
    block.publication = static_cast<std::int32_t> (publication);
    block.sampleRate = static_cast<float> (publisher->getSampleRate());
    block.sidechainPresent = publisher->hasSpectrum (kSidechainStream) ? 1 : 0;
    const auto copyLevels = [&] (int stream, float* target)
    {
        const auto& levels = publisher->spectrum (stream);
        std::copy (levels.begin(), levels.end(), target);
    };
    copyLevels (kPreStream, block.pre);
    copyLevels (kPostStream, block.post);
    copyLevels (kSidechainStream, block.sidechain);
    sequence::write (r.spectraSequence, r.spectra, block);
}

void LinkMember::publishStatus (const StatusBlock& status) noexcept
{
    if (!ownsItsSlot())
        return;

    auto& r = record();
    const auto now = platform::linkClockMicros();
    // A copy is stamped because the caller's block is const; whatever publishedAt it held is
    // replaced.
    auto block = status;
    block.publishedAt = static_cast<std::uint64_t> (now);
    sequence::write (r.statusSequence, r.status, block);
}

void LinkMember::publishCapture (const float* samples, int numSamples, std::int64_t hostPosition,
                                 std::int64_t linkClock) noexcept
{
    if (!ownsItsSlot())
        return;

    // Splits a long block: 40000 samples become records of 16384, 16384 and 7232, with host
    // positions offset by 0, 16384 and 32768. All of them carry the same linkClock. A count of
    // zero or less writes nothing.
    for (int done = 0; done < numSamples;)
    {
        const int chunk = std::min (numSamples - done, kLargestCaptureRecord);
        // An unknown position stays unknown instead of having an offset added, and a sum that
        // would pass INT64_MAX becomes unknown too.
        const auto chunkHostPosition = hostPosition == kUnknownPosition || hostPosition > INT64_MAX - done
                                           ? kUnknownPosition
                                           : hostPosition + done;
        writeCaptureChunk (samples != nullptr ? samples + done : nullptr, chunk, chunkHostPosition,
                           linkClock);
        done += chunk;
    }
}

void LinkMember::writeCaptureChunk (const float* samples, int numSamples, std::int64_t hostPosition,
                                    std::int64_t linkClock) noexcept
{
    auto& r = record();
    const auto start = captureWritten;
    // In at most two unbroken runs of the ring (a chunk is never longer than the ring).
    const auto at = static_cast<int> (start % kCaptureRingSize);
    // With start 131000 and 512 samples, at is 65464, so 72 samples fill the end of the ring and
    // 440 go to its beginning. When the chunk fits before the end, the second run is empty.
    const int first = std::min (numSamples, kCaptureRingSize - at);
    shared::storeFloats (r.captureRing + at, samples, first);
    shared::storeFloats (r.captureRing, samples != nullptr ? samples + first : nullptr, numSamples - first);

    // Records are reused in turn, so block 1024 overwrites the entry of block 0.
    auto& entry = r.captureRecords[captureBlocks % kCaptureRecords];
    shared::store (entry.writePosition, start);
    shared::store (entry.hostPosition, hostPosition);
    shared::store (entry.linkClock, static_cast<std::uint64_t> (linkClock));
    shared::store (entry.sampleCount, numSamples);

    // Samples and record must be written before the counters that announce them; otherwise a
    // reader could follow a new count to an unfinished record. The totals come from this member's
    // own counters and are never read back from shared memory.
    shared::fullFence();
    ++captureBlocks;
    captureWritten += static_cast<std::uint64_t> (numSamples);
    shared::store (r.captureBlockCount, static_cast<std::int32_t> (captureBlocks));
    shared::store (r.captureWritePosition, captureWritten);
}

// This is the value the source compares with its render end in waitForFollowers().
// kWaitingPosition asks it to wait at any distance, kUnknownPosition not to wait at all.
void LinkMember::publishReadPosition (std::int64_t position) noexcept
{
    if (ownsItsSlot())
        shared::store (record().readPosition, position);
}

// The remembered position is tested before the waiting marker, so even a follower stuck on that
// marker costs only one full wait. With a render end of 100000, a reader at 50000 is 50000 behind
// and holds the source up, while one at 60000 is only 40000 behind and does not.
bool LinkMember::followerHoldsUp (std::int64_t readPosition, std::int64_t renderEndPosition,
                                  int follower) const noexcept
{
    if (readPosition == kUnknownPosition ||
        readPosition == rememberedReadPositions[static_cast<size_t> (follower)])
        return false;
    if (readPosition == kWaitingPosition)
        return true;

    std::int64_t behind = 0;
    // The position comes from shared memory and may be any number, so an overflowing difference
    // counts as not holding up.
    if (__builtin_sub_overflow (renderEndPosition, readPosition, &behind))
        return false;
    return behind >= kNearestHeldDistance && behind <= kFarthestHeldDistance;
}

// Blocks the caller until no follower holds it up, for at most 300 checks with 299 sleeps of 100
// microseconds or more, about 30 ms at the least. Returns the rounds that were held up: 0 for no
// wait, 300 when it gave up.
int LinkMember::waitForFollowers (std::int64_t renderEndPosition) noexcept
{
    if (!isActive())
        return 0;

    for (int round = 0; round < kWaitRounds; ++round)
    {
        const auto now = platform::linkClockMicros();
        bool heldUp = false;

        forEachFollower (now, [&] (int other, const SlotRecord& follower)
        {
            const auto position = shared::load (follower.readPosition);
            if (followerHoldsUp (position, renderEndPosition, other))
            {
                heldUp = true;
                // On the last round remember the position, so that a follower that does not move
                // does not hold up the next block as well.
                rememberedReadPositions[static_cast<size_t> (other)] =
                    round == kWaitRounds - 1 ? position : kUnknownPosition;
            }
        });

        if (!heldUp)
            return round;
        // No sleep follows the last check, as nothing would be looked at afterwards.
        if (round < kWaitRounds - 1)
            std::this_thread::sleep_for (kWaitInterval);
    }
    return kWaitRounds;
}

CaptureStream LinkMember::sourceStream (int sourceSlot) const noexcept
{
    return isActive() ? bus->sourceStream (slot, sourceSlot) : CaptureStream();
}

//==============================================================================
void LinkMember::heartbeat() noexcept
{
    // Keeps the slot alive while no blocks are processed; lastBlockTime is left alone, so the
    // instance does not appear active.
    if (ownsItsSlot())
        shared::store (record().heartbeat, static_cast<std::uint64_t> (platform::linkClockMicros()));
}

void LinkMember::publishTrackName (const juce::String& name, bool fromHost)
{
    if (!ownsItsSlot())
        return;

    char text[kNameBytes];
    copyNameBytes (name, text);

    auto& r = record();
    const bool flaggedFromHost = (shared::load (r.flags) & kFlagNameFromHost) != 0;
    // The flag counts as part of the name: the same text with a different origin is still
    // published.
    if (std::memcmp (text, lastName, sizeof (text)) == 0 && flaggedFromHost == fromHost)
        return;

    bus->writeName (slot, text);
    std::memcpy (lastName, text, sizeof (text));
    if (fromHost)
        shared::fetchOr (r.flags, kFlagNameFromHost);
    else
        shared::fetchAnd (r.flags, ~kFlagNameFromHost);
    // Comes after the name and flag, so that whoever reacts to the counter finds the new values
    // already stored.
    bus->noteChange();
}

void LinkMember::publishColour (std::uint32_t argb) noexcept
{
    // The exchange stores the colour and returns the old one in a single step, so repeating a
    // colour does not bump the counter.
    if (ownsItsSlot() && shared::exchange (record().colour, argb) != argb)
        bus->noteChange();
}

void LinkMember::publishUndoState (bool canUndo, bool canRedo) noexcept
{
    if (ownsItsSlot())
        shared::store (record().undoState, (canUndo ? 1 : 0) | (canRedo ? 2 : 0));
}

void LinkMember::setFlag (int mask, bool on) noexcept
{
    if (!ownsItsSlot())
        return;

    // Atomic bit operations leave the other flags as they are: clearing 2 from 7 gives 5. The
    // change counter is not bumped here.
    if (on)
        shared::fetchOr (record().flags, mask);
    else
        shared::fetchAnd (record().flags, ~mask);
}

void LinkMember::publishMakeRoomSource (int sourceSlot, int ownLatency) noexcept
{
    if (!ownsItsSlot())
        return;

    auto& r = record();
    // Any index outside 0..31 is published as -1, meaning no source, and a negative latency as 0.
    shared::store (r.makeRoomSource, sourceSlot >= 0 && sourceSlot < kSlotCount ? sourceSlot : -1);
    shared::store (r.ownLatency, std::max (ownLatency, 0));
}

void LinkMember::publishParameters (int count, std::uint32_t layoutHash, const float* values) noexcept
{
    if (!ownsItsSlot())
        return;

    // Null values give a count of 0, which also makes the copy below empty, and a count of 600 is
    // cut to 512.
    const int n = values != nullptr ? std::clamp (count, 0, kMaxParameters) : 0;
    ParameterBlock block {};
    block.count = n;
    block.layoutHash = layoutHash;
    std::copy (values, values + n, block.values);
    sequence::write (record().parameterSequence, record().parameters, block);
}

// Takes the largest latency published by the followers, or 0 without any. A value outside
// 1..1048576 is skipped rather than clamped, so one garbage entry cannot raise the result.
int LinkMember::mirrorLatency() const noexcept
{
    if (!isActive())
        return 0;

    int largest = 0;
    forEachFollower (platform::linkClockMicros(), [&] (int, const SlotRecord& follower)
    {
        const int latency = shared::load (follower.ownLatency);
        if (latency > 0 && latency <= kLargestLatency)
            largest = std::max (largest, latency);
    });
    return largest;
}

std::optional<LinkCommand> LinkMember::popCommand() noexcept
{
    LinkCommand command{};
    // Ownership is checked first, so that a member that lost its slot does not take commands meant
    // for the new owner.
    if (ownsItsSlot() && bus->popCommand (slot, command))
        return command;
    return std::nullopt;
}
} // namespace kelto::link
