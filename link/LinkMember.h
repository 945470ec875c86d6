#pragma once

#include "CaptureStream.h"
#include "LinkBus.h"
#include "LinkLayout.h"
#include "SharedAtomics.h"
#include "SpectrumPublisher.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace kelto::link
{
/** One instance's membership of the session: its slot, its token and its spectrum publisher.

    open and close run on the message thread while no audio runs (construction and destruction).
    While the member is inactive (link off, no region, no free slot, or its slot was taken over
    after it stopped answering) every call does nothing and reads return nothing. Every call that
    writes into the slot first checks that the slot is still this member's.

    The calls under "audio thread" neither lock nor allocate; waitForFollowers alone may sleep, and
    only offline renders call it. The calls under "timer" run on the message thread. */
class LinkMember
{
public:
    static constexpr int kPreStream = 0;
    static constexpr int kPostStream = 1;
    static constexpr int kSidechainStream = 2;

    LinkMember();
    ~LinkMember();

    LinkMember (const LinkMember&) = delete;
    LinkMember& operator= (const LinkMember&) = delete;

    //==============================================================================
    /** Joins the process's bus (LinkBus::instance) when the link is enabled. True when a slot
        was claimed; otherwise the member stays inactive and holds no bus. */
    bool open();

    /** Joins the given bus instead, such as one for a private region. */
    bool open (std::shared_ptr<LinkBus> bus);

    /** Releases the slot and lets go of the bus. */
    void close();

    bool isActive() const noexcept { return slot >= 0 && ownsSlot.load (std::memory_order_relaxed); }

    /** The claimed slot, -1 while inactive. */
    int getSlot() const noexcept { return isActive() ? slot : -1; }

    /** (process id << 32) | a random 32-bit value, never 0; made by open. Also the member's session
        identifier. 0 before the first open. */
    std::uint64_t getToken() const noexcept { return token; }

    /** The bus, for reading the other slots; null while inactive. */
    LinkBus* getBus() const noexcept { return isActive() ? bus.get() : nullptr; }

    /** At prepare, with audio stopped: the spectrum publisher's rate (its streams restart and its
        analysis waits 8192 samples) and the capture's advertised rate. */
    void setSampleRate (double rate);

    //==============================================================================
    // Audio thread

    /** Appends the channel mean of n samples to stream 0 (pre), 1 (post) or 2 (sidechain). */
    void publishStream (int stream, const float* const* channels, int numChannels, int numSamples) noexcept;
    void markStreamSilent (int stream) noexcept;

    /** After each block: advances the spectrum analysis (writing new spectra when it made them) and
        stamps the block time and heartbeat. */
    void publishBlock (int numSamples) noexcept;

    /** Writes the status block, stamped with the link clock now. */
    void publishStatus (const StatusBlock& status) noexcept;

    /** Appends n mono samples (zeros when samples is null) to the capture ring with a record of the
        host position of the first one (or kUnknownPosition) and the link clock. */
    void publishCapture (const float* samples, int numSamples, std::int64_t hostPosition,
                         std::int64_t linkClock) noexcept;

    /** The host position up to which this instance reads its Make Room source, kUnknownPosition, or
        kWaitingPosition while an offline render is being prepared. */
    void publishReadPosition (std::int64_t position) noexcept;

    /** Offline renders only: holds this source back while an instance following it is between
        49153 and 524287 samples behind renderEndPosition (or waiting to start), so that it can read
        the capture before the ring overwrites it. At most 300 rounds of 100 µs; a follower that
        does not move within them is not waited for again at the same position. Returns the number
        of rounds that were held up. */
    int waitForFollowers (std::int64_t renderEndPosition) noexcept;

    /** The capture of another live slot for Make Room; empty for the own slot or while inactive. */
    CaptureStream sourceStream (int sourceSlot) const noexcept;

    //==============================================================================
    // Timer (message thread)

    /** Stamps the heartbeat; notices when the slot has been taken over (the member then goes
        inactive and writes no more). */
    void heartbeat() noexcept;

    /** Publishes the name (cut to at most 63 bytes, at a character boundary) and whether it comes
        from the host; nothing happens when both are unchanged. */
    void publishTrackName (const juce::String& name, bool fromHost);
    void publishColour (std::uint32_t argb) noexcept;
    void publishUndoState (bool canUndo, bool canRedo) noexcept;
    void setFlag (int mask, bool on) noexcept;

    /** The slot Make Room follows (-1 for none) and this instance's own latency in samples. */
    void publishMakeRoomSource (int sourceSlot, int ownLatency) noexcept;

    /** Writes min(count, 512) normalised values in host order with the layout hash. */
    void publishParameters (int count, std::uint32_t layoutHash, const float* values) noexcept;

    /** The largest own latency among the other live instances that follow this one; 0 when none. */
    int mirrorLatency() const noexcept;

    /** The next command another instance sent to this one, if any. */
    std::optional<LinkCommand> popCommand() noexcept;

private:
    static std::uint64_t makeToken();
    SlotRecord& record() const noexcept { return bus->slotRecord (slot); }
    /** Checked before every write into the slot: false while inactive, and from the moment the
        slot has been taken over (this member stopped answering for seconds and may have woken up
        in the middle of a block), after which the member stays inactive. */
    bool ownsItsSlot() noexcept;

    /** Calls visit (slot, record) for every other live slot that follows this one for Make Room. */
    template <typename Visitor>
    void forEachFollower (std::int64_t now, Visitor&& visit) const noexcept
    {
        for (int other = 0; other < kSlotCount; ++other)
            if (other != slot && bus->isSlotAlive (other, now)
                && shared::load (bus->slotRecord (other).makeRoomSource) == slot)
                visit (other, bus->slotRecord (other));
    }
    void writeSpectra (std::int64_t now) noexcept;
    void writeCaptureChunk (const float* samples, int numSamples, std::int64_t hostPosition,
                            std::int64_t linkClock) noexcept;
    bool followerHoldsUp (std::int64_t readPosition, std::int64_t renderEndPosition,
                          int follower) const noexcept;

    std::shared_ptr<LinkBus> bus;
    int slot = -1;
    std::atomic<bool> ownsSlot{false};
    std::uint64_t token = 0;

    double sampleRate = 48000.0;
    bool sampleRateGiven = false;
    std::unique_ptr<SpectrumPublisher> publisher;
    std::uint32_t publication = 0;

    // Only this member writes its capture, so it keeps the counters rather than trusting the region.
    std::uint64_t captureWritten = 0;
    std::uint32_t captureBlocks = 0;

    char lastName[kNameBytes] = {};
    std::array<std::int64_t, kSlotCount> rememberedReadPositions{};
};
} // namespace kelto::link
