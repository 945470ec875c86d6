/*
 * Ties one plugin instance to the shared link session from the message thread. start() listens to
 * the processor's parameters and makes a first publication if the link is active; after that each
 * tick() sends this instance's state out, takes the session's answers in and applies queued
 * commands to the processor. Parameter listeners merely bump an atomic counter, which
 * publishAllParameters() compares with the count it last sent. Results that other threads read
 * leave through atomics, while gesture times and published values stay on the message thread.
 */
#include "SessionMembership.h"

#include "KeltoProcessor.h"
#include "MakeRoomSource.h"
#include "TrackIdentity.h"
#include "platform/LinkClock.h"

#include <cmath>

namespace kelto
{
SessionMembership::SessionMembership (KeltoProcessor& owner, link::LinkMember& linkMember, TrackIdentity& trackIdentity,
                                      MakeRoomSource& makeRoomSource)
    : processor (owner), member (linkMember), identity (trackIdentity), source (makeRoomSource)
{
}

SessionMembership::~SessionMembership()
{
    // The listeners exist only once start() has run, so an instance destroyed before that has
    // nothing to remove.
    if (listening)
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
}

void SessionMembership::start()
{
    // Sized once and capped at the link's limit; publishAllParameters() takes its loop bound from
    // this size, so parameters past the cap are never published.
    parameterValues.resize (static_cast<size_t> (juce::jmin (processor.getParameters().size(), link::kMaxParameters)));
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
    listening = true;

    if (member.isActive())
    {
        publishIdentity();
        publishAllParameters();
    }
}

void SessionMembership::tick()
{
    member.heartbeat();
    if (!member.isActive())
    {
        mirrorLatency.store (0);
        source.forgetSlot();
        return;
    }

    const auto& pointers = processor.getParameterPointers();
    publishIdentity();
    member.publishUndoState (processor.canUndo(), processor.canRedo());
    member.setFlag (link::kFlagBypassed, pointers.isOn (bypass));
    member.setFlag (link::kFlagEditorOpen, editorOpen.load());
    // Spectra cost the audio thread most of what the link costs it, and only an open editor shows them.
    const auto* bus = member.getBus();
    sessionEditorOpen.store (bus != nullptr && bus->anyLiveSlotFlagged (link::kFlagEditorOpen, platform::linkClockMicros()),
                             std::memory_order_relaxed);

    // Resolving comes first because the slot published next is the one it finds; −1 goes out while
    // Make Room is off.
    source.resolve (member);
    member.publishMakeRoomSource (pointers.isOn (mrOn) ? source.getSlot() : -1, processor.getLatencyOwn());
    mirrorLatency.store (processor.isLeadMirrorOn() ? member.mirrorLatency() : 0);

    // The cap keeps a sender that queues without pause from holding the message thread; what is
    // left waits for a later tick.
    for (int count = 0; count < 1024; ++count)
    {
        const auto command = member.popCommand();
        if (!command)
            break;
        applyCommand (*command);
    }

    // Runs after the commands, so values they changed go out in this same tick.
    publishAllParameters();
    endStaleGestures();
}

void SessionMembership::publishIdentity()
{
    const auto shown = identity.shown (member.getSlot());
    member.publishTrackName (shown.name, shown.nameFromHost);
    member.publishColour (shown.colour);
}

void SessionMembership::publishAllParameters()
{
    // Reading every value costs hundreds of conversions to the normalised range, so a tick with no change
    // reads none. Values that stayed go out again now and then all the same: a slot taken anew, or written
    // over by another process, gets them back within a second.
    const auto changes = parameterChanges.load (std::memory_order_acquire);
    const int slot = member.getSlot();
    // The tick counter advances only when count and slot are unchanged: 49 quiet ticks return here
    // and the 50th publishes again.
    if (changes == publishedChanges && slot == publishedSlot && ++ticksSincePublished < kRepublishTicks)
        return;

    const auto& list = processor.getParameters();
    for (size_t i = 0; i < parameterValues.size(); ++i)
        parameterValues[i] = list[static_cast<int> (i)]->getValue();

    // Stores the count loaded before the values were read, so a change arriving during the read
    // still differs at the next tick and is sent then.
    publishedChanges = changes;
    ticksSincePublished = 0;
    publishedSlot = slot;
    member.publishParameters (static_cast<int> (parameterValues.size()), processor.getLayoutHash(),
                              parameterValues.data());
}

void SessionMembership::applyCommand (const link::LinkCommand& command)
{
    const auto& list = processor.getParameters();
    const bool validIndex = command.index >= 0 && command.index < list.size() && command.index < link::kMaxParameters;
    // Clamped so that a negative index doesn't wrap to a huge one; it is used only behind
    // validIndex.
    const auto index = static_cast<size_t> (juce::jmax (0, command.index));

    switch (command.code)
    {
        case 1:
            // The finite check is needed because clamping doesn't reliably remove a NaN; a finite
            // 1.7 becomes 1.0.
            if (validIndex && std::isfinite (command.value))
                list[command.index]->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, command.value));
            break;
        case 2:
            // Zero means no open gesture, so a repeated begin is ignored and keeps the first start
            // time, and the host sees balanced pairs.
            if (validIndex && gestureStarted[index] == 0.0)
            {
                list[command.index]->beginChangeGesture();
                gestureStarted[index] = juce::Time::getMillisecondCounterHiRes() * 0.001;
            }
            break;
        case 3:
            if (validIndex && gestureStarted[index] != 0.0)
            {
                list[command.index]->endChangeGesture();
                gestureStarted[index] = 0.0;
            }
            break;
        case 4:
            processor.setSoloFlag (command.index, command.value > 0.5f);
            break;
        case 5: processor.pushUndoStep(); break;
        case 6: processor.undo(); break;
        case 7: processor.redo(); break;
        case 8:
            // A negative index clears the source. Otherwise the slot must be live and not this
            // instance's own, and its track name is stored rather than its number.
            if (command.index < 0)
                source.setName ({});
            else if (command.index != member.getSlot() && member.getBus() != nullptr
                     && member.getBus()->isSlotAlive (command.index, platform::linkClockMicros()))
                source.setName (member.getBus()->slotTrackName (command.index));
            break;
        default: break;
    }
}

void SessionMembership::endStaleGestures()
{
    const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    const auto& list = processor.getParameters();
    // A gesture begun at 100.0 s is closed by the first tick after 110.0 s; clearing its time
    // makes a late end command do nothing.
    for (size_t i = 0; i < gestureStarted.size(); ++i)
        if (gestureStarted[i] != 0.0 && now - gestureStarted[i] > 10.0)
        {
            if (static_cast<int> (i) < list.size())
                list[static_cast<int> (i)]->endChangeGesture();
            gestureStarted[i] = 0.0;
        }
}
} // namespace kelto
