/*
 * Follows another track by name and puts its published capture into a local buffer, block by
 * block. setName stores the name and clears the slot, resolve turns the name into a live slot on
 * the message thread, and fill reads that slot's stream through the aligner on the audio thread.
 * The threads share slot, link flag and sync figures as atomics, so fill never takes the name's
 * lock; prepare must run before it.
 */
#include "MakeRoomSource.h"

#include "CaptureSource.h"
#include "SourceLogColumns.h"
#include "platform/LinkClock.h"

#include <chrono>
#include <thread>

namespace kelto
{
juce::String MakeRoomSource::getName() const
{
    const juce::ScopedLock sl (lock);
    return name;
}

void MakeRoomSource::setName (const juce::String& newName)
{
    {
        const juce::ScopedLock sl (lock);
        if (newName == name)
            return;
        name = newName;
    }

    linked.store (newName.isNotEmpty());
    slot.store (-1);
    rescanCountdown = 0; // the next tick resolves the slot
}

void MakeRoomSource::resolve (const link::LinkMember& member)
{
    if (!linked.load())
        return;

    auto* bus = member.getBus();
    if (bus == nullptr)
    {
        slot.store (-1);
        return;
    }

    const auto now = platform::linkClockMicros();
    // From a countdown of 10, nine calls keep a live slot and the tenth searches again, which
    // notices renamed tracks. An unset or dead slot is searched for on every call.
    const int current = slot.load();
    if (--rescanCountdown > 0 && current >= 0 && bus->isSlotAlive (current, now))
        return;

    // Looked up again at most every 200 ms while the slot stays live.
    rescanCountdown = 10;
    const auto wanted = getName();
    // The instance's own slot is skipped so it cannot follow itself. With duplicate names the
    // first one listed wins; no match stores -1.
    int found = -1;
    for (const auto& info : bus->listLiveSlots (now))
        if (info.slot != member.getSlot() && bus->slotTrackName (info.slot) == wanted)
        {
            found = info.slot;
            break;
        }
    slot.store (found);
}

//==============================================================================
void MakeRoomSource::prepare (double newSampleRate, int maximumBlock)
{
    sampleRate = newSampleRate;
    buffer.setSize (1, maximumBlock);
    aligner.reset (sampleRate);
    alignedSlot = -1;
    offlineWaitSkip = 0;
}

bool MakeRoomSource::fill (const link::LinkMember& member, std::int64_t hostPosition, std::int64_t now,
                           std::int64_t blockCounter, int numSamples, int slack, bool offline)
{
    const int current = slot.load();
    const auto stream = member.sourceStream (current);
    if (!stream)
        return false;

    if (current != alignedSlot)
    {
        // The aligner's state belongs to one stream, so a new slot starts it afresh.
        aligner.reset (sampleRate);
        alignedSlot = current;
    }

    const LinkCaptureSource source (stream);

    // Offline, the source may not have rendered this stretch yet: wait a little for it, and stop
    // waiting for a while when it never comes.
    if (offline && hostPosition != platform::kUnknownPosition)
    {
        if (offlineWaitSkip > 0)
            --offlineWaitSkip;
        else
        {
            // Gives up after 300 sleeps of 100 µs, at least 30 ms in all; the next 256 offline
            // blocks then skip the wait.
            int rounds = 0;
            while (!SourceAligner::sourceHasCaught (source, hostPosition, numSamples, slack) && ++rounds <= 300)
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            if (rounds > 300)
                offlineWaitSkip = 256;
        }
    }

    aligner.read (source, blockCounter, hostPosition, now, slack, buffer.getWritePointer (0), numSamples);
    syncStatus.store (aligner.getStatus());
    slackMs.store (aligner.getSlackMs());
    return true;
}

void MakeRoomSource::clearSyncStatus() noexcept
{
    syncStatus.store (0);
    slackMs.store (0.0f);
}

void MakeRoomSource::fillLogColumns (diag::HostLogRecord& record, const link::LinkMember& member) const noexcept
{
    // Uses alignedSlot because resolve may have changed slot since fill read it.
    const auto stream = member.sourceStream (alignedSlot);
    fillSourceColumns (record, alignedSlot, aligner, LinkCaptureSource (stream));
}
} // namespace kelto
