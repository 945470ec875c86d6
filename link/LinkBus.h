#pragma once

#include "CaptureStream.h"
#include "LinkLayout.h"
#include "platform/SharedMemory.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelto::link
{
/** One live instance of the session, as listLiveSlots reports it. */
struct SlotInfo
{
    int slot = -1;
    std::uint64_t owner = 0;
    int instanceNumber = 0;
    int flags = 0;
    std::uint32_t colour = 0;
    juce::String name;
    bool active = false; // processed a block within the last 0.4 s
    int processId = 0;
    std::int64_t heartbeatAgeMicros = 0;
};

/** The session region: a header and 32 slots in named shared memory, where every instance on the
    machine publishes what it is and does, and where others leave it commands.

    There is no lock between processes: each block is either owned by one writer and guarded by a
    sequence counter, or changed with atomic operations. Everything read from the region is
    range-checked first, since any process may leave any bytes in it; a value out of range is
    ignored like a torn read.

    All calls are safe from any thread. Calls marked "real-time" neither lock nor allocate. */
class LinkBus
{
public:
    ~LinkBus();

    LinkBus (const LinkBus&) = delete;
    LinkBus& operator= (const LinkBus&) = delete;

    //==============================================================================
    /** The process's bus for the region the environment names (KELTO_LINK_NAME, or the default),
        opened on first use and kept while anyone holds it. Null when KELTO_LINK is "0" or the
        region cannot be used; after a failed opening this process does not try that name again. */
    static std::shared_ptr<LinkBus> instance();

    /** The process's bus for an explicit region name, shared like instance(). For runs that must
        meet only each other, such as tests and offline session renders. */
    static std::shared_ptr<LinkBus> shared (const std::string& regionName);

    /** A separate mapping of the region, shared with nobody in this process (as another process
        would map it). Null when the region cannot be used. */
    static std::shared_ptr<LinkBus> open (const std::string& regionName);

    /** False only when KELTO_LINK is exactly "0". */
    static bool isEnabledByEnvironment();

    /** KELTO_LINK_NAME with a leading "/" added when missing, or the default name when it is unset
        or empty: "/zarvo-eq-link-v5-" followed by the user's numeric id. */
    static std::string regionNameFromEnvironment();
    static std::string regionNameFor (const std::string& value);
    static std::string defaultRegionName();

    const std::string& regionName() const noexcept { return name; }

    //==============================================================================
    /** Takes the first free slot, else the first whose heartbeat is over 2.5 s old, and makes it
        ready. The slot index, or -1 when all are live (or the token is 0). */
    int claimSlot (std::uint64_t token);

    /** Frees the slot if the token still owns it. */
    void releaseSlot (int slot, std::uint64_t token);

    /** Owned, ready and heard from within 2.5 s. Real-time. */
    bool isSlotAlive (int slot, std::int64_t now) const noexcept;

    /** Every live slot, in join order. */
    std::vector<SlotInfo> listLiveSlots (std::int64_t now) const;

    /** The slot's published track name, at most 63 bytes; empty for a bad slot. */
    juce::String slotTrackName (int slot) const;

    /** The token of the member that owns the slot; 0 for a free or bad slot. */
    std::uint64_t slotOwner (int slot) const noexcept;

    std::uint32_t slotColour (int slot) const noexcept;
    int slotFlags (int slot) const noexcept;

    /** True when a live slot has any of the flag bits in mask set. Real-time. */
    bool anyLiveSlotFlagged (int mask, std::int64_t now) const noexcept;

    /** The slot the instance in this slot follows for Make Room; -1 for none, a bad slot, or a
        published value that is no slot. */
    int slotMakeRoomSource (int slot) const noexcept;

    /** The slot's published undo state: bit 0 can undo, bit 1 can redo; other bits are dropped,
        and a bad slot reads 0. */
    int slotUndoState (int slot) const noexcept;

    /** Copies of the slot's blocks, with out-of-range values replaced (levels outside -200..200 dB
        become -200, parameter values are clamped to 0..1, bad slots and states become -1 and 0).
        False, with out unchanged, for a bad slot, a torn block or a bad count. */
    bool readSpectra (int slot, SpectraBlock& out) const noexcept;
    bool readStatus (int slot, StatusBlock& out) const noexcept;
    bool readParameters (int slot, ParameterBlock& out) const noexcept;

    /** Queues a command into a ready slot. False when the slot is not ready or its queue is full. */
    bool pushCommand (int slot, const LinkCommand& command) noexcept;

    /** The capture of another owned and ready slot, read by a member that holds ownSlot; an empty
        stream for the own slot, a free or unready slot, or without an own slot. Real-time. */
    CaptureStream sourceStream (int ownSlot, int slot) const noexcept;

    /** Bumped whenever a slot is claimed or released or changes its name, name flag or colour. */
    int changeCounter() const noexcept;

private:
    friend class LinkMember;

    LinkBus (std::string regionName, std::unique_ptr<platform::SharedMemory> memory);

    static bool isRegionCompatible (const RegionHeader& header) noexcept;
    static bool waitUntilInitialised (const RegionHeader& header);
    void initialiseRegion() noexcept;
    void initialiseSlot (SlotRecord& slot, std::int64_t now) noexcept;
    bool takeSlot (int index, std::uint64_t seenOwner, std::uint64_t token) noexcept;
    void noteChange() noexcept;

    static bool isSlotIndex (int slot) noexcept { return slot >= 0 && slot < kSlotCount; }
    SlotRecord& slotRecord (int slot) const noexcept;
    RegionHeader& header() const noexcept;

    // Owner-side helpers for LinkMember (which has made sure it owns the slot).
    bool popCommand (int slot, LinkCommand& out) noexcept;
    void writeName (int slot, const char (&name)[kNameBytes]) noexcept;

    std::string name;
    std::unique_ptr<platform::SharedMemory> memory;
    std::uint8_t* base = nullptr;
};
} // namespace kelto::link
