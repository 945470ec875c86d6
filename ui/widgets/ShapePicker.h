#pragma once

#include "Palette.h"
#include "ui/PolledAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kelto::ui
{
/** A grid of the eight filter shapes, each drawn as a small response curve; a click sets the bound
    shape parameter, and the selection follows that parameter from any source. Message thread only. */
class ShapePicker : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int kShapes = 8;

    ShapePicker() = default;
    ~ShapePicker() override;

    /** Binds the shape parameter (a choice of eight); null unbinds and keeps the selection. */
    void setParameter (juce::RangedAudioParameter* parameter);
    juce::RangedAudioParameter* getParameter() const noexcept { return param; }

    int getSelected() const noexcept { return selected; }
    int getHovered() const noexcept { return hovered; }

    /** The cell under a point, or -1 outside all eight. */
    int cellAt (juce::Point<float> position) const noexcept;

    /** Where cell i lies. */
    juce::Rectangle<float> cellBounds (int cell) const noexcept;

    /** The response-curve icon of a shape (0..7; anything else is a flat line) in a rectangle. */
    static juce::Path shapeIconPath (int type, juce::Rectangle<float> area);

    int columns = 4;
    juce::Colour accentColour = Palette::accent;
    std::function<void()> onChange; // the bound parameter changed

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    int rows() const noexcept;
    int choiceIndex() const;
    void setHovered (int cell);

    juce::RangedAudioParameter* param = nullptr;
    std::unique_ptr<PolledAttachment> attachment;
    int selected = 0;
    int hovered = -1;
};
} // namespace kelto::ui
