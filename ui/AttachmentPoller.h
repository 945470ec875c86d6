#pragma once

#include <juce_events/juce_events.h>

#include <vector>

namespace kelto::ui
{
class PolledAttachment;

/** The one message-thread timer that brings every PolledAttachment of the process up to date, about
    30 times a second. Attachments reach it through a juce::SharedResourcePointer, so every editor
    open in the process shares it; it ticks only while at least one attachment exists.

    Message thread only. */
class AttachmentPoller : private juce::Timer
{
public:
    static constexpr int kIntervalMs = 33;

    AttachmentPoller() = default;
    ~AttachmentPoller() override;

    void add (PolledAttachment& attachment);
    void remove (PolledAttachment& attachment);

    /** Updates every attachment now; the timer calls this on each tick. */
    void poll();

    int getNumAttachments() const noexcept { return (int) attachments.size(); }
    bool isTicking() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override { poll(); }

    std::vector<PolledAttachment*> attachments;
    int cursor = 0; // the attachment being updated while polling
    bool polling = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttachmentPoller)
};
} // namespace kelto::ui
