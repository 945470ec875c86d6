/*
 * Declares a round JUCE button whose line icon is picked from a fixed set at construction and can
 * be read back later.
 */
#pragma once

#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelto::ui
{
/** A round button with a small line icon. */
class IconButton : public juce::Button
{
public:
    enum class Icon
    {
        power = 0,
        headphones = 1,
        cross = 2,
        envelope = 3,
        plus = 4,
        minus = 5
    };

    IconButton (Icon icon, const juce::String& tooltip, bool clickingTogglesState);

    Icon getIcon() const noexcept { return icon; }

    // A plain public field: assigning it does not trigger a repaint, so the owner asks for one.
    juce::Colour accentColour = Palette::accent;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    void drawIcon (juce::Graphics&, float cx, float cy, float unit) const;

    Icon icon;
};
} // namespace kelto::ui
