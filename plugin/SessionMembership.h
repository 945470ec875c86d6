#pragma once

#include "link/LinkMember.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

namespace kelto
{
class KeltoProcessor;
class MakeRoomSource;
class TrackIdentity;

/** This instance's part in the session, on the message thread: on every housekeeping tick it keeps
    the slot alive, publishes the track's identity, flags and parameters, finds the Make Room source,
    reads what the session asks of this instance (the mirror latency, whether anyone looks) and
    applies the commands other editors sent, inside change gestures that a silent sender cannot
    leave open for long. */
class SessionMembership : private juce::AudioProcessorParameter::Listener
{
public:
    SessionMembership (KeltoProcessor& processor, link::LinkMember& member, TrackIdentity& identity,
                       MakeRoomSource& source);
    ~SessionMembership() override;

    /** The first publication, once the processor's parameters and layout hash are in place. */
    void start();

    /** The housekeeping tick's session work. */
    void tick();

    /** The longest latency that instances following this one announce; 0 while unlinked. Any thread. */
    int getMirrorLatency() const noexcept { return mirrorLatency.load(); }

    /** Whether an editor of some live instance of the session (this one included) is open, as the
        last tick found. Any thread. */
    bool isSessionEditorOpen() const noexcept { return sessionEditorOpen.load (std::memory_order_relaxed); }

    /** Set by the editor while it is open: published as a flag on the link. */
    void setEditorOpen (bool open) noexcept { editorOpen.store (open); }

private:
    void parameterValueChanged (int, float) override { parameterChanges.fetch_add (1, std::memory_order_release); }
    void parameterGestureChanged (int, bool) override {}

    void publishIdentity();
    void publishAllParameters();
    void applyCommand (const link::LinkCommand& command);
    void endStaleGestures();

    KeltoProcessor& processor;
    link::LinkMember& member;
    TrackIdentity& identity;
    MakeRoomSource& source;

    std::vector<float> parameterValues; // as last published
    static constexpr int kRepublishTicks = 50;
    int publishedSlot = -1, ticksSincePublished = 0;
    std::atomic<std::uint32_t> parameterChanges { 0 }; // counted on whatever thread changes one
    std::uint32_t publishedChanges = 0;
    bool listening = false;
    std::array<double, link::kMaxParameters> gestureStarted {};
    std::atomic<int> mirrorLatency { 0 };
    std::atomic<bool> editorOpen { false };
    std::atomic<bool> sessionEditorOpen { false };
};
} // namespace kelto
