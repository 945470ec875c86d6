/*
 * Carries values both ways between a parameter and a toggle button, with one flag that stops a
 * value from the parameter being written back.
 */
#include "ButtonAttachment.h"

namespace kelto::ui
{
ButtonAttachment::ButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& buttonToAttach)
    : button (buttonToAttach), attachment (parameter, [this] (float value) { setValue (value); })
{
    sendInitialUpdate();
    button.addListener (this);
}

ButtonAttachment::~ButtonAttachment()
{
    button.removeListener (this);
}

void ButtonAttachment::setValue (float plainValue)
{
    // The synchronous notification reaches buttonClicked before setToggleState returns, so the
    // flag must already be up.
    const juce::ScopedValueSetter<bool> quiet (ignoreCallbacks, true);
    button.setToggleState (plainValue >= 0.5f, juce::sendNotificationSync);
}

void ButtonAttachment::buttonClicked (juce::Button*)
{
    if (ignoreCallbacks)
        return;

    attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
} // namespace kelto::ui
