#pragma once

#include "PolledAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelto::ui
{
/** A toggle button on a parameter, as juce::ButtonParameterAttachment binds one (on at 0.5 and
    above, each click one complete gesture, the toggle set with a click notification so that
    onClick runs for changes from elsewhere too), following the parameter by polling: nothing of it
    runs on the thread that changes the parameter. Message thread only. */
class ButtonAttachment : private juce::Button::Listener
{
public:
    ButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& button);
    ~ButtonAttachment() override;

    void sendInitialUpdate() { attachment.sendInitialUpdate(); }

private:
    void setValue (float plainValue);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    PolledAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonAttachment)
};
} // namespace kelto::ui
