/*
 * Maps a named shared memory region into the process and manages the slots in it through atomics
 * and sequence counters. A process first finds or makes its bus through a registry guarded by a
 * mutex; the opener that creates the region fills in the header, while others wait for its flag
 * and check the layout. A claim then swaps a token into a slot's owner field, resets the slot and
 * marks it ready, and from there readers take copies that are range-checked before use. Commands
 * travel between processes through a ring of numbered cells in each slot. Flags such as
 * initialised and ready are stored last, after a fence, because other processes rely on them to
 * know that the rest is in place.
 */
#include "LinkBus.h"

#include "SequenceGuard.h"
#include "SharedAtomics.h"
#include "platform/Environment.h"
#include "platform/LinkClock.h"
#include "platform/ProcessInfo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace kelto::link
{
namespace
{
// The first attempt may end by closing a stale or foreign region; the second can then create a
// fresh one.
constexpr int kOpenAttempts = 2;
// 200 checks with 5 ms of sleep after each give a creator about one second to finish, so two
// attempts can block the caller for about two.
constexpr int kInitialisedChecks = 200;
constexpr auto kInitialisedCheckInterval = std::chrono::milliseconds (5);

// Both windows are in microseconds of the link clock. The first decides whether a slot is live or
// may be taken over, the second whether its instance counts as active.
constexpr std::uint64_t kAliveMicros = 2500000;
constexpr std::uint64_t kActiveMicros = 400000;

// A bound on every retry loop over shared counters, which a hostile writer could otherwise keep
// moving forever.
constexpr int kQueueAttempts = 1024;

// Block time stamps from 2^62 up are treated as garbage and replaced by 0.
constexpr std::uint64_t kTimeLimit = std::uint64_t{1} << 62;

/** How long ago a time stamp of the link clock was. Another process may read the clock just after
    us, so a stamp slightly ahead counts as now; one further ahead than the window is garbage and
    counts as infinitely old (so that a bad heartbeat cannot keep a slot alive for ever). */
std::uint64_t ageOf (std::uint64_t stamp, std::int64_t now, std::uint64_t window) noexcept
{
    // A negative clock value must become 0 before the cast, or it would turn into a huge unsigned
    // time and make ordinary stamps look ancient.
    const auto current = static_cast<std::uint64_t> (std::max<std::int64_t> (now, 0));
    if (stamp <= current)
        return current - stamp;
    // With a window of 2500000, a stamp 1000 ahead has age 0, while one 3000000 ahead gets the
    // largest age and fails every "younger than" test.
    return stamp - current < window ? 0 : std::numeric_limits<std::uint64_t>::max();
}

// The finite test has to come first, since std::clamp lets a NaN through. An infinity gives the
// fallback as well, not the nearer bound.
float finiteWithin (float value, float lo, float hi, float fallback) noexcept
{
    return std::isfinite (value) ? std::clamp (value, lo, hi) : fallback;
}

void sanitiseLevels (float* levels, int count) noexcept
{
    // The condition is written as a negated "in range" so that a NaN, for which both comparisons
    // are false, is also replaced by silence.
    for (int i = 0; i < count; ++i)
        if (!(levels[i] >= kSilentLevel && levels[i] <= -kSilentLevel))
            levels[i] = kSilentLevel;
}

// The sanitise overloads work in place on the reader's private copy, never on the region itself,
// where another process could change a value after it was checked.
void sanitise (SpectraBlock& block) noexcept
{
    if (block.publishedAt >= kTimeLimit)
        block.publishedAt = 0;
    block.sampleRate = finiteWithin (block.sampleRate, 0.0f, 1.0e7f, 0.0f);
    block.sidechainPresent = block.sidechainPresent != 0 ? 1 : 0;
    sanitiseLevels (block.pre, kSpectrumPoints);
    sanitiseLevels (block.post, kSpectrumPoints);
    sanitiseLevels (block.sidechain, kSpectrumPoints);
}

void sanitise (StatusBlock& block) noexcept
{
    // Gains, thresholds and peaks outside -200..200 are clamped to the nearer end, while a value
    // that is not finite becomes 0.
    constexpr float kDecibels = 200.0f;
    const auto decibels = [] (float& value) { value = finiteWithin (value, -kDecibels, kDecibels, 0.0f); };

    if (block.publishedAt >= kTimeLimit)
        block.publishedAt = 0;
    std::for_each (std::begin (block.dynamicGain), std::end (block.dynamicGain), decibels);
    std::for_each (std::begin (block.overThreshold), std::end (block.overThreshold), decibels);
    std::for_each (std::begin (block.cutProfile), std::end (block.cutProfile), decibels);
    std::for_each (std::begin (block.inputPeak), std::end (block.inputPeak), decibels);
    std::for_each (std::begin (block.outputPeak), std::end (block.outputPeak), decibels);
    decibels (block.deepestCut);
    decibels (block.autoGain);
    block.hostSampleRate = finiteWithin (block.hostSampleRate, 0.0f, 1.0e7f, 0.0f);
    block.engineSampleRate = finiteWithin (block.engineSampleRate, 0.0f, 1.0e7f, 0.0f);
    block.slackMs = finiteWithin (block.slackMs, 0.0f, 1.0e6f, 0.0f);
    block.reportedLatency = std::max (block.reportedLatency, 0);
    // -1 stands for no source and is kept. Anything else must be a real slot index, because a
    // reader may use it to address a slot.
    if (block.sourceSlot < -1 || block.sourceSlot >= kSlotCount)
        block.sourceSlot = -1;
    if (block.alignmentStatus < 0 || block.alignmentStatus > 4)
        block.alignmentStatus = 0;
    for (auto& solo : block.solo)
        solo = solo != 0 ? 1 : 0;
}

// Relies on readParameters having checked that count lies in 0..kMaxParameters. Entries from count
// upwards are zeroed, so leftover bytes never reach the caller.
void sanitise (ParameterBlock& block) noexcept
{
    for (int i = 0; i < kMaxParameters; ++i)
        block.values[i] = i < block.count ? finiteWithin (block.values[i], 0.0f, 1.0f, 0.0f) : 0.0f;
}

juce::String nameFromBytes (const char* bytes)
{
    // The length stops at the first zero byte or at kNameBytes - 1, so bytes without a terminator
    // are never read past their end.
    const auto length = static_cast<int> (::strnlen (bytes, kNameBytes - 1));
    if (juce::CharPointer_UTF8::isValidString (bytes, length))
        return juce::String::fromUTF8 (bytes, length);

    // Another build or a broken writer: keep the plain ASCII and mark the rest.
    std::string ascii (bytes, static_cast<size_t> (length));
    // Works byte by byte, so a broken multi-byte character gives one mark for each of its bytes:
    // the bytes 41 C3 become "A?".
    for (auto& c : ascii)
        if (static_cast<unsigned char> (c) >= 0x80)
            c = '?';
    return juce::String (ascii);
}

// Process-wide table of open regions. The weak pointers let a mapping close when its last user
// lets go, and unusable remembers the names that failed to open. The lock guards both containers.
struct Registry
{
    std::mutex lock;
    std::map<std::string, std::weak_ptr<LinkBus>> buses;
    std::set<std::string> unusable;
};

Registry& registry()
{
    // A function-local static is built on first use, and C++ makes that safe when several threads
    // arrive together.
    static Registry instance;
    return instance;
}
} // namespace

//==============================================================================
LinkBus::LinkBus (std::string regionName, std::unique_ptr<platform::SharedMemory> mapping)
    : name (std::move (regionName)), memory (std::move (mapping)),
      base (static_cast<std::uint8_t*> (memory->data()))
{
}

LinkBus::~LinkBus() = default;

bool LinkBus::isEnabledByEnvironment()
{
    return !platform::environmentEquals ("KELTO_LINK", "0");
}

std::string LinkBus::defaultRegionName()
{
    // One session per user: another user cannot take the name of ours, nor hold it locked.
    return "/zarvo-eq-link-v" + std::to_string (kLayoutVersion) + "-" + std::to_string (platform::userId());
}

std::string LinkBus::regionNameFor (const std::string& value)
{
    // "abc" becomes "/abc", "/abc" stays as it is, and an empty value selects the default name.
    if (value.empty())
        return defaultRegionName();
    return value.front() == '/' ? value : "/" + value;
}

std::string LinkBus::regionNameFromEnvironment()
{
    return regionNameFor (platform::getEnvironmentVariable ("KELTO_LINK_NAME").value_or (std::string()));
}

std::shared_ptr<LinkBus> LinkBus::instance()
{
    if (!isEnabledByEnvironment())
        return nullptr;
    return shared (regionNameFromEnvironment());
}

std::shared_ptr<LinkBus> LinkBus::shared (const std::string& regionName)
{
    auto& r = registry();
    // Held across open as well, so two threads asking for the same new name end up with one
    // mapping. The second may have to wait as long as the opening takes.
    const std::lock_guard<std::mutex> guard (r.lock);

    // For a name not seen before, the index operator adds an empty weak pointer. That one and an
    // expired one both lock to null, and the code goes on to open the region.
    if (auto existing = r.buses[regionName].lock())
        return existing;
    if (r.unusable.count (regionName) != 0)
        return nullptr;

    auto bus = open (regionName);
    if (bus == nullptr)
        r.unusable.insert (regionName);
    else
        r.buses[regionName] = bus;
    return bus;
}

std::shared_ptr<LinkBus> LinkBus::open (const std::string& regionName)
{
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt)
    {
        auto memory = std::make_unique<platform::SharedMemory>();
        const auto outcome = memory->open (regionName, kRegionSize);
        if (outcome == platform::SharedMemory::Outcome::failed)
            continue;

        if (outcome == platform::SharedMemory::Outcome::created)
        {
            // The constructor is private, so std::make_shared could not call it. The region is
            // initialised before the bus is handed out, which lets the processes waiting on its
            // flag go on.
            std::shared_ptr<LinkBus> bus (new LinkBus (regionName, std::move (memory)));
            bus->initialiseRegion();
            return bus;
        }

        const auto& header = *static_cast<const RegionHeader*> (memory->data());
        // The wait must come first: until the flag is set, the other header fields may still be
        // zero and would look like a foreign layout.
        if (waitUntilInitialised (header) && isRegionCompatible (header))
            return std::shared_ptr<LinkBus> (new LinkBus (regionName, std::move (memory)));

        // Another layout, or a creator that never finished. Closing removes the region when nobody
        // else holds it, so the next attempt can make a fresh one.
        memory->close();
    }
    return nullptr;
}

bool LinkBus::waitUntilInitialised (const RegionHeader& header)
{
    for (int check = 0; check < kInitialisedChecks; ++check)
    {
        // Any non-zero value ends the wait; isRegionCompatible then accepts only 1.
        if (shared::load (header.initialised) != 0)
            return true;
        std::this_thread::sleep_for (kInitialisedCheckInterval);
    }
    return false;
}

// The sizes must match exactly because slotRecord computes addresses from this build's constants,
// not from the values in the header.
bool LinkBus::isRegionCompatible (const RegionHeader& header) noexcept
{
    return shared::load (header.initialised) == 1 && shared::load (header.magic) == kMagic &&
           shared::load (header.version) == kLayoutVersion && shared::load (header.slotSize) == kSlotSize &&
           shared::load (header.totalSize) == kRegionSize;
}

void LinkBus::initialiseRegion() noexcept
{
    // A newly created object reads as zeros already; only the non-zero fields are written.
    for (int i = 0; i < kSlotCount; ++i)
    {
        auto& slot = slotRecord (i);
        // Cell j starts with sequence j, which marks it as free for enqueue position j. With zeros
        // left in place, only cell 0 would look free in the first round.
        for (int j = 0; j < kCommandCells; ++j)
            shared::store (slot.commands[j].sequence, j);
        shared::store (slot.commandEnqueue, 0);
        shared::store (slot.commandDequeue, 0);
    }

    auto& h = header();
    shared::store (h.magic, kMagic);
    shared::store (h.version, kLayoutVersion);
    shared::store (h.slotSize, kSlotSize);
    shared::store (h.totalSize, kRegionSize);
    shared::store (h.nextInstanceNumber, 1);
    // Keeps the stores above ahead of the flag, so a process that sees initialised as 1 also sees
    // the finished header and command cells.
    shared::fullFence();
    shared::store (h.initialised, 1u);
}

RegionHeader& LinkBus::header() const noexcept
{
    return *reinterpret_cast<RegionHeader*> (base);
}

// Slot i begins at kHeaderSize + i * kSlotSize. The index is not checked here, so callers must
// have tested it or come from a loop over the slots.
SlotRecord& LinkBus::slotRecord (int slot) const noexcept
{
    return *reinterpret_cast<SlotRecord*> (base + kHeaderSize + static_cast<std::size_t> (slot) * kSlotSize);
}

void LinkBus::noteChange() noexcept
{
    shared::fetchAdd (header().changeCounter, 1);
}

int LinkBus::changeCounter() const noexcept
{
    return shared::load (header().changeCounter);
}

//==============================================================================
int LinkBus::claimSlot (std::uint64_t token)
{
    // An owner of 0 means a free slot, so a token of 0 could never hold one.
    if (token == 0)
        return -1;

    const auto now = platform::linkClockMicros();
    // Free slots are tried before stale ones. The load is only a quick filter; the swap in
    // takeSlot decides who gets the slot, and a loser moves on to the next.
    for (int i = 0; i < kSlotCount; ++i)
        if (shared::load (slotRecord (i).owner) == 0 && takeSlot (i, 0, token))
            return i;

    for (int i = 0; i < kSlotCount; ++i)
    {
        auto& slot = slotRecord (i);
        // The owner seen here is the value takeSlot expects. If another process takes the stale
        // slot in the meantime, the owner has changed, the swap fails and the search goes on.
        const auto owner = shared::load (slot.owner);
        if (owner != 0 && ageOf (shared::load (slot.heartbeat), now, kAliveMicros) >= kAliveMicros &&
            takeSlot (i, owner, token))
            return i;
    }
    return -1;
}

bool LinkBus::takeSlot (int index, std::uint64_t seenOwner, std::uint64_t token) noexcept
{
    auto& slot = slotRecord (index);
    // Of several claimants that saw the same owner, only one can win this swap, and only the
    // winner goes on to reset the slot.
    if (!shared::compareAndSwap (slot.owner, seenOwner, token))
        return false;

    initialiseSlot (slot, platform::linkClockMicros());
    return true;
}

void LinkBus::initialiseSlot (SlotRecord& slot, std::int64_t now) noexcept
{
    // Cleared first, so that isSlotAlive, pushCommand and sourceStream turn the slot away while
    // its contents are being replaced.
    shared::store (slot.ready, 0);
    shared::store (slot.heartbeat, static_cast<std::uint64_t> (now));
    // 0 means no block processed yet, which listLiveSlots reports as not active.
    shared::store (slot.lastBlockTime, std::uint64_t{0});
    shared::store (slot.processId, static_cast<std::int32_t> (platform::processId()));
    shared::store (slot.flags, 0);
    shared::store (slot.colour, 0u);
    shared::store (slot.undoState, 0);
    shared::store (slot.makeRoomSource, -1);
    shared::store (slot.ownLatency, 0);
    shared::store (slot.readPosition, kUnknownPosition);
    // Each claim draws a new number from the header's counter. As listLiveSlots sorts by it, a
    // reused slot appears in the order of its new claim, not in its old place.
    shared::store (slot.instanceNumber, shared::fetchAdd (header().nextInstanceNumber, 1));
    // A slot taken over may still be read by others: every block goes through its sequence.
    const char noName[kNameBytes] = {};
    sequence::write (slot.nameSequence, slot.name, noName);

    // Levels are in dB, so a zeroed block would show a loud 0 dB line; the curves are filled with
    // the silent level instead.
    SpectraBlock silence {};
    std::fill (std::begin (silence.pre), std::end (silence.pre), kSilentLevel);
    std::fill (std::begin (silence.post), std::end (silence.post), kSilentLevel);
    std::fill (std::begin (silence.sidechain), std::end (silence.sidechain), kSilentLevel);
    sequence::write (slot.spectraSequence, slot.spectra, silence);

    StatusBlock neutral {};
    // The zeroed block would name slot 0 as the source, which is a real slot.
    neutral.sourceSlot = -1;
    sequence::write (slot.statusSequence, slot.status, neutral);
    sequence::write (slot.parameterSequence, slot.parameters, ParameterBlock {});

    // Puts the queue back to its starting state, so commands left for the previous owner are not
    // delivered to the new one.
    for (int j = 0; j < kCommandCells; ++j)
        shared::store (slot.commands[j].sequence, j);
    shared::store (slot.commandEnqueue, 0);
    shared::store (slot.commandDequeue, 0);

    shared::store (slot.captureWritePosition, std::uint64_t{0});
    shared::store (slot.captureBlockCount, 0);
    shared::store (slot.captureSampleRate, 0);
    // Touching the capture pages here, on the claiming thread, spares the owner's audio thread the
    // page faults of their first use.
    std::memset (slot.captureRecords, 0, sizeof (slot.captureRecords));
    std::memset (slot.captureRing, 0, sizeof (slot.captureRing));

    // The reset must be visible before ready is, since others start to use the slot as soon as
    // they read 1.
    shared::fullFence();
    shared::store (slot.ready, 1);
    noteChange();
}

void LinkBus::releaseSlot (int slot, std::uint64_t token)
{
    if (!isSlotIndex (slot) || token == 0)
        return;

    auto& record = slotRecord (slot);
    // Without this test, a member whose slot was taken over after a missed heartbeat would clear
    // the new owner's ready flag and heartbeat.
    if (shared::load (record.owner) != token)
        return;

    shared::store (record.ready, 0);
    shared::store (record.heartbeat, std::uint64_t{0});
    // Only our own claim is undone, never one that took the slot over meanwhile.
    auto expected = token;
    if (shared::compareAndSwap (record.owner, expected, std::uint64_t{0}))
        noteChange();
}

bool LinkBus::isSlotAlive (int slot, std::int64_t now) const noexcept
{
    if (!isSlotIndex (slot))
        return false;

    const auto& record = slotRecord (slot);
    // An age of exactly 2500000 is no longer alive, and claimSlot accepts it as stale, so with the
    // same clock value an owned slot is never both.
    return shared::load (record.owner) != 0 && shared::load (record.ready) != 0 &&
           ageOf (shared::load (record.heartbeat), now, kAliveMicros) < kAliveMicros;
}

std::vector<SlotInfo> LinkBus::listLiveSlots (std::int64_t now) const
{
    std::vector<SlotInfo> live;
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (!isSlotAlive (i, now))
            continue;

        const auto& record = slotRecord (i);
        SlotInfo info;
        info.slot = i;
        info.owner = shared::load (record.owner);
        info.instanceNumber = shared::load (record.instanceNumber);
        info.flags = shared::load (record.flags);
        info.colour = shared::load (record.colour);
        info.name = slotTrackName (i);
        const auto lastBlock = shared::load (record.lastBlockTime);
        // The test for 0 is needed because a low clock value could otherwise make "never" look
        // recent: at now = 300000, a stamp of 0 has an age below 400000.
        info.active = lastBlock != 0 && ageOf (lastBlock, now, kActiveMicros) < kActiveMicros;
        info.processId = shared::load (record.processId);
        info.heartbeatAgeMicros =
            static_cast<std::int64_t> (ageOf (shared::load (record.heartbeat), now, kAliveMicros));
        live.push_back (std::move (info));
    }

    // Instance numbers give the join order. Should two be equal, the stable sort keeps them in
    // slot order.
    std::stable_sort (live.begin(), live.end(),
                      [] (const SlotInfo& a, const SlotInfo& b)
                      { return a.instanceNumber < b.instanceNumber; });
    return live;
}

juce::String LinkBus::slotTrackName (int slot) const
{
    if (!isSlotIndex (slot))
        return {};

    const auto& record = slotRecord (slot);
    char copy[kNameBytes] = {};
    sequence::read (record.nameSequence, record.name, copy); // a torn name is still shown
    // The bytes come from another process and may lack a terminator, even when the read was not
    // torn.
    copy[kNameBytes - 1] = '\0';
    return nameFromBytes (copy);
}

std::uint64_t LinkBus::slotOwner (int slot) const noexcept
{
    return isSlotIndex (slot) ? shared::load (slotRecord (slot).owner) : std::uint64_t{0};
}

std::uint32_t LinkBus::slotColour (int slot) const noexcept
{
    return isSlotIndex (slot) ? shared::load (slotRecord (slot).colour) : 0u;
}

int LinkBus::slotFlags (int slot) const noexcept
{
    return isSlotIndex (slot) ? shared::load (slotRecord (slot).flags) : 0;
}

bool LinkBus::anyLiveSlotFlagged (int mask, std::int64_t now) const noexcept
{
    for (int i = 0; i < kSlotCount; ++i)
        if ((slotFlags (i) & mask) != 0 && isSlotAlive (i, now))
            return true;
    return false;
}

int LinkBus::slotMakeRoomSource (int slot) const noexcept
{
    const auto source = isSlotIndex (slot) ? shared::load (slotRecord (slot).makeRoomSource) : -1;
    // The published value is checked like an argument, so a caller can use the result as a slot
    // index once it has ruled out -1.
    return isSlotIndex (source) ? source : -1;
}

int LinkBus::slotUndoState (int slot) const noexcept
{
    return isSlotIndex (slot) ? shared::load (slotRecord (slot).undoState) & 3 : 0;
}

//==============================================================================
bool LinkBus::readSpectra (int slot, SpectraBlock& out) const noexcept
{
    if (!isSlotIndex (slot))
        return false;

    const auto& record = slotRecord (slot);
    // Reading into a local copy leaves out untouched when the read is torn, and out receives
    // values only after they have been sanitised.
    SpectraBlock copy;
    if (!sequence::read (record.spectraSequence, record.spectra, copy))
        return false;

    sanitise (copy);
    out = copy;
    return true;
}

bool LinkBus::readStatus (int slot, StatusBlock& out) const noexcept
{
    if (!isSlotIndex (slot))
        return false;

    const auto& record = slotRecord (slot);
    StatusBlock copy;
    if (!sequence::read (record.statusSequence, record.status, copy))
        return false;

    sanitise (copy);
    out = copy;
    return true;
}

bool LinkBus::readParameters (int slot, ParameterBlock& out) const noexcept
{
    if (!isSlotIndex (slot))
        return false;

    const auto& record = slotRecord (slot);
    ParameterBlock copy;
    // A bad count rejects the whole block instead of being repaired, since it decides which of the
    // values mean anything.
    if (!sequence::read (record.parameterSequence, record.parameters, copy) || copy.count < 0 ||
        copy.count > kMaxParameters)
        return false;

    sanitise (copy);
    out = copy;
    return true;
}

//==============================================================================
// A bounded queue of 256 cells per slot for any number of senders and receivers. Cell c holds
// sequence c while free for the enqueue position c, c + 1 once filled, and c + 256 once drained
// (free for the next round). Positions and sequences are compared modulo 2^32.
bool LinkBus::pushCommand (int slot, const LinkCommand& command) noexcept
{
    if (!isSlotIndex (slot))
        return false;

    auto& record = slotRecord (slot);
    if (shared::load (record.ready) == 0)
        return false;

    // Positions count on without wrapping at 256. Unsigned arithmetic keeps them well defined when
    // they pass 2^32.
    auto position = static_cast<std::uint32_t> (shared::load (record.commandEnqueue));
    for (int attempt = 0; attempt < kQueueAttempts; ++attempt)
    {
        auto& cell = record.commands[position % kCommandCells];
        const auto sequence = static_cast<std::uint32_t> (shared::load (cell.sequence));
        // For position 256, which maps to cell 0: sequence 256 gives 0, free; sequence 1 gives
        // -255, still filled from the last round; sequence 257 gives 1, already filled by another
        // sender.
        const auto difference = static_cast<std::int32_t> (sequence - position);

        if (difference == 0)
        {
            auto expected = static_cast<std::int32_t> (position);
            // Winning the swap reserves the position, so no other sender writes this cell. On
            // failure, the retry goes on from the value left in expected.
            if (shared::compareAndSwap (record.commandEnqueue, expected,
                                        static_cast<std::int32_t> (position + 1u)))
            {
                std::memcpy (&cell.command, &command, sizeof (LinkCommand));
                // Stored after the command is copied, because a receiver takes this sequence as
                // the sign that the cell can be read.
                shared::store (cell.sequence, static_cast<std::int32_t> (position + 1u));
                return true;
            }
            position = static_cast<std::uint32_t> (expected);
        }
        else if (difference < 0)
        {
            return false; // full: the cell still holds a command from the previous round
        }
        else
        {
            // The position is out of date because other senders have moved on, so it is read
            // afresh.
            position = static_cast<std::uint32_t> (shared::load (record.commandEnqueue));
        }
    }
    return false;
}

bool LinkBus::popCommand (int slot, LinkCommand& out) noexcept
{
    if (!isSlotIndex (slot))
        return false;

    auto& record = slotRecord (slot);
    auto position = static_cast<std::uint32_t> (shared::load (record.commandDequeue));
    for (int attempt = 0; attempt < kQueueAttempts; ++attempt)
    {
        auto& cell = record.commands[position % kCommandCells];
        const auto sequence = static_cast<std::uint32_t> (shared::load (cell.sequence));
        // For position 5, sequence 6 gives 0, a filled cell, while sequence 5 gives -1, a cell
        // nobody has filled yet.
        const auto difference = static_cast<std::int32_t> (sequence - (position + 1u));

        if (difference == 0)
        {
            auto expected = static_cast<std::int32_t> (position);
            if (shared::compareAndSwap (record.commandDequeue, expected,
                                        static_cast<std::int32_t> (position + 1u)))
            {
                std::memcpy (&out, &cell.command, sizeof (LinkCommand));
                // Handed back only after the copy, as a sender may overwrite the cell from here
                // on. Position 5 stores 261, the next enqueue position that maps to cell 5.
                shared::store (cell.sequence, static_cast<std::int32_t> (position + kCommandCells));
                return true;
            }
            position = static_cast<std::uint32_t> (expected);
        }
        else if (difference < 0)
        {
            return false; // empty
        }
        else
        {
            position = static_cast<std::uint32_t> (shared::load (record.commandDequeue));
        }
    }
    return false;
}

void LinkBus::writeName (int slot, const char (&text)[kNameBytes]) noexcept
{
    // Does no index check and leaves the change counter alone; both are up to the caller, which
    // must own the slot because a sequence allows one writer.
    auto& record = slotRecord (slot);
    sequence::write (record.nameSequence, record.name, text);
}

CaptureStream LinkBus::sourceStream (int ownSlot, int slot) const noexcept
{
    if (!isSlotIndex (ownSlot) || !isSlotIndex (slot) || ownSlot == slot)
        return {};

    const auto& record = slotRecord (slot);
    // Owner and ready are tested only when the handle is made. Later reads through it do not look
    // at them again, so a slot that is released or changes hands has to be noticed by other means.
    if (shared::load (record.owner) == 0 || shared::load (record.ready) == 0)
        return {};
    return CaptureStream (&record, slot);
}
} // namespace kelto::link
