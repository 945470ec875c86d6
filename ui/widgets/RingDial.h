#pragma once

#include "Palette.h"
#include "ui/PolledAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kelto::ui
{
/** Several parameters on one control: concentric 300-degree rings, outermost first, with a legend
    column at the left and the value of the ring in use in the centre. Each ring is dragged
    vertically (180 px = the whole range, Shift for fine), scrolled, or double-clicked back to its
    default. A stepped ring moves one segment per half step of travel. Message thread only. */
class RingDial : public juce::Component, public juce::SettableTooltipClient
{
public:
    struct RingSpec
    {
        juce::String label;
        juce::RangedAudioParameter* param = nullptr; // may be null: the ring then only shows its value
        bool bipolar = false;                        // the value arc starts at 12 o'clock
        int steps = 0;                               // 0 = continuous, n >= 1 = n discrete segments
        juce::Colour colour = Palette::accent;
        bool enabled = true;
    };

    RingDial() = default;
    ~RingDial() override;

    /** Replaces all rings; the old parameter attachments go first. */
    void setRings (std::vector<RingSpec> specs);

    int getNumRings() const noexcept { return (int) rings.size(); }
    const RingSpec& getSpec (int ring) const { return rings[(size_t) ring].spec; }

    /** The ring's value as its parameter's normalised value, 0..1. */
    float getValue (int ring) const { return rings[(size_t) ring].value; }

    /** The ring's radius from the last layout. */
    float getRadius (int ring) const { return rings[(size_t) ring].radius; }

    /** Enables or disables a ring; a disabled ring cannot be hovered, dragged or reset. */
    void setRingEnabled (int ring, bool enabled);

    /** The enabled ring whose band holds the point, or -1. */
    int ringAt (juce::Point<float> position) const;

    /** Where the rings are centred, in the dial's coordinates. */
    juce::Point<float> getRingCentre() const noexcept;

    int getHoveredRing() const noexcept { return hoveredRing; }
    int getDraggedRing() const noexcept { return draggedRing; }

    // Settings: the owner repaints after changing them.
    float legendWidth = 66.0f;
    juce::Colour accentColour = Palette::accent;
    float ringThickness = 13.0f;
    float ringGap = 5.0f;
    bool showSecondary = false;

    std::function<void()> onEdit;        // a user edit ended: mouse up, double-click, each wheel step
    std::function<void()> onValueChange; // a ring's parameter changed, from any source

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    struct Ring
    {
        RingSpec spec;
        std::unique_ptr<PolledAttachment> attachment;
        float value = 0.0f;
        float radius = 0.0f;
    };

    void layOutRadii();
    float outerRadius() const noexcept;
    void parameterChanged (const juce::RangedAudioParameter* parameter);
    void setRingValue (Ring& ring, float newValue, bool asCompleteGesture);
    /** The value a drag moves a stepped ring to; nothing while it stays on its segment. */
    std::optional<float> steppedDragValue (Ring& ring, float travel);
    void notifyEdit();

    void paintRing (juce::Graphics&, const Ring& ring, bool hot, juce::Point<float> centre) const;
    void paintLegend (juce::Graphics&, juce::Point<float> centre) const;
    void paintCentre (juce::Graphics&, juce::Point<float> centre) const;

    std::vector<Ring> rings;
    int hoveredRing = -1;
    int draggedRing = -1;
    float lastDragY = 0.0f;
    float stepAccumulator = 0.0f;
};
} // namespace kelto::ui
