#pragma once

#include "AttachmentPoller.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace kelto::ui
{
/** Keeps a control in step with a parameter, with the calls of juce::ParameterAttachment, but
    without listening to the parameter. A parameter's listeners run on the thread that changes it,
    which is the audio thread when a host automates it, and JUCE's attachment wakes the message
    thread from there with a lock, a possible allocation and a write to a socket. This one is asked
    instead, on the message thread, by the shared AttachmentPoller about 30 times a second, and
    calls back when the parameter's value differs from the one it last showed.

    Changes made through the attachment itself are shown at once, as JUCE's attachment shows them;
    changes from anywhere else show on the next tick. Message thread only. */
class PolledAttachment
{
public:
    /** The callback gets the parameter's plain value. Like JUCE's attachment, nothing is called
        until sendInitialUpdate() or a change. */
    PolledAttachment (juce::RangedAudioParameter& parameter, std::function<void (float)> onParameterChanged);
    ~PolledAttachment();

    /** Shows the parameter's present value, changed or not. */
    void sendInitialUpdate();

    /** For a one-off edit such as a click: begin, set and end the gesture; nothing when the value
        is already the parameter's. */
    void setValueAsCompleteGesture (float plainValue);

    /** For a continuous edit such as a drag: beginGesture(), any number of values, endGesture(). */
    void beginGesture();
    void setValueAsPartOfGesture (float plainValue);
    void endGesture();

    /** Calls back when the parameter moved since it was last shown; the poller calls this on each
        tick, and an owner that changed the parameter by other means can call it to show that at once. */
    void update();

    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

private:
    template <typename Change>
    void changeIfDifferent (float plainValue, Change&& change);

    juce::RangedAudioParameter& parameter;
    std::function<void (float)> onParameterChanged;
    float shownValue; // normalised
    juce::SharedResourcePointer<AttachmentPoller> poller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolledAttachment)
};
} // namespace kelto::ui
