/*
 * Sets a caption button's click behaviour and makes its background colour transparent when it is
 * constructed.
 */
#include "PillButton.h"

namespace kelto::ui
{
PillButton::PillButton (const juce::String& caption, bool clickingTogglesState) : juce::TextButton (caption)
{
    setClickingTogglesState (clickingTogglesState);
    setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
}
} // namespace kelto::ui
