#pragma once

#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelto::ui
{
/** A flat caption with an underline that shows the toggled state. The look and feel draws it;
    owners set accentColour and repaint. */
class PillButton : public juce::TextButton
{
public:
    explicit PillButton (const juce::String& caption, bool clickingTogglesState = false);

    juce::Colour accentColour = Palette::accent;
};
} // namespace kelto::ui
