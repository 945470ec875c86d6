#pragma once

#include "SourceAligner.h"
#include "diag/HostLogRecord.h"
#include "link/LinkMember.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace kelto
{
/** The track whose instance Make Room follows instead of the sidechain: its name (message thread),
    the session slot it has now (found again on the message thread, read by the audio thread), and
    on the audio thread its published capture lined up with each block of this instance. */
class MakeRoomSource
{
public:
    //==============================================================================
    // Message thread

    /** The track name followed; empty for the sidechain. */
    juce::String getName() const;
    void setName (const juce::String& name);

    /** Looks the source's slot up again (at most every 200 ms while the slot stays live). */
    void resolve (const link::LinkMember& member);

    /** Forgets the slot, as when this instance is not on the link. */
    void forgetSlot() noexcept { slot.store (-1); }

    //==============================================================================
    // Any thread

    bool isLinked() const noexcept { return linked.load(); }
    int getSlot() const noexcept { return slot.load(); }

    /** The alignment in the last block (0..4) and its slack in milliseconds. */
    int getSyncStatus() const noexcept { return syncStatus.load(); }
    float getSlackMs() const noexcept { return slackMs.load(); }

    //==============================================================================
    // Audio thread

    /** At prepare: sizes the buffer and forgets the alignment. */
    void prepare (double sampleRate, int maximumBlock);

    /** Fills the buffer with the source for this block; false when the source slot publishes no
        capture. Offline, waits a little for a source that has not rendered this stretch yet. */
    bool fill (const link::LinkMember& member, std::int64_t hostPosition, std::int64_t now, std::int64_t blockCounter,
               int numSamples, int slack, bool offline);

    /** Reports no alignment, for a block that did not read the source. */
    void clearSyncStatus() noexcept;

    float* getSamples() noexcept { return buffer.getWritePointer (0); }
    const float* getSamples() const noexcept { return buffer.getReadPointer (0); }

    /** The host log's source columns for the block just filled. */
    void fillLogColumns (diag::HostLogRecord& record, const link::LinkMember& member) const noexcept;

private:
    juce::CriticalSection lock; // guards the name
    juce::String name;
    std::atomic<bool> linked { false };
    std::atomic<int> slot { -1 };
    int rescanCountdown = 0;

    double sampleRate = 48000.0;
    juce::AudioBuffer<float> buffer;
    SourceAligner aligner;
    int alignedSlot = -1;
    int offlineWaitSkip = 0;
    std::atomic<int> syncStatus { 0 };
    std::atomic<float> slackMs { 0.0f };
};
} // namespace kelto
