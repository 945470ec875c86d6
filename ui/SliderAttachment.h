#pragma once

#include "PolledAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelto::ui
{
/** A slider on a parameter, set up as juce::SliderParameterAttachment sets one up (the parameter's
    range, skew and interval, its text both ways, its default on double-click, a gesture per drag),
    following the parameter by polling: nothing of it runs on the thread that changes the parameter.
    Message thread only. */
class SliderAttachment : private juce::Slider::Listener
{
public:
    SliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~SliderAttachment() override;

    void sendInitialUpdate() { attachment.sendInitialUpdate(); }

private:
    void setValue (float plainValue);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { attachment.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { attachment.endGesture(); }

    juce::Slider& slider;
    PolledAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderAttachment)
};
} // namespace kelto::ui
