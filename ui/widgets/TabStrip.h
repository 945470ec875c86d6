#pragma once

#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kelto::ui
{
/** A row of equally wide caption tabs; the selected one is underlined in the accent colour. */
class TabStrip : public juce::Component
{
public:
    explicit TabStrip (const juce::StringArray& items);

    /** Selects a tab (clamped to the items); calls onChange only when notify is set and the
        selection changed. */
    void setSelected (int index, bool notify);
    int getSelected() const noexcept { return selected; }
    int getHovered() const noexcept { return hovered; }

    float fontSize = 10.0f; // a labelFont size
    juce::Colour accentColour = Palette::accent;
    std::function<void (int)> onChange;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    float tabWidth() const noexcept;
    int tabAt (float x) const noexcept;

    juce::StringArray items;
    int selected = 0;
    int hovered = -1;
};
} // namespace kelto::ui
