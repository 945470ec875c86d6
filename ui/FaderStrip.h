#pragma once

#include "view/EqView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

namespace kelto::ui
{
/** The column right of the graph: the track on screen, its output meter with peak hold, and the
    output trim fader over -24 ... +12 dB. It works on the EQ on screen: another track shows that
    track's name, colour and meter, and the fader trims that track. Message thread only. */
class FaderStrip : public juce::Component, private juce::Timer
{
public:
    static constexpr float kMinGainDb = -24.0f, kMaxGainDb = 12.0f;

    explicit FaderStrip (view::EqView& view);
    ~FaderStrip() override;

    std::function<void()> onEditEnd; // a fader edit is complete

    /** The time in seconds that the peak hold is measured against; the high-resolution
        millisecond counter unless a test gives another clock. */
    std::function<double()> clock;

    /** The viewed EQ's "out_gain" in dB. */
    float getOutGain() const;

    /** Sets the viewed EQ's "out_gain", limited to the fader's -24 ... +12 dB. */
    void setOutGain (float db);

    /** The meter tick (every 33 ms): ballistics of both channels, then a repaint. */
    void timerCallback() override;

    float getDisplayedLevel (int channel) const noexcept { return meters[(size_t) channel].level; }
    float getHoldLevel (int channel) const noexcept { return meters[(size_t) channel].hold; }
    bool isDragging() const noexcept { return dragging; }

    /** The length of the fader and meter track, and the positions on it. */
    float trackLength() const noexcept;
    float levelToY (float db) const noexcept;
    float gainToY (float db) const noexcept;
    bool isInFaderZone (juce::Point<float> position) const noexcept;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    struct Meter
    {
        float level = -100.0f, hold = -100.0f;
        double holdTime = 0.0;
    };

    void updateMeter (Meter& meter, float input, double now) noexcept;
    std::uint64_t meterSignature() const;
    std::uint64_t stripSignature() const;
    juce::Rectangle<int> meterArea() const;
    juce::Colour stripColour() const;
    void paintTitle (juce::Graphics&, juce::Colour colour) const;
    void paintScale (juce::Graphics&) const;
    void paintMeter (juce::Graphics&, const Meter& meter, float x) const;
    void paintFader (juce::Graphics&, juce::Colour colour) const;
    void paintValue (juce::Graphics&) const;

    view::EqView& view;
    std::array<Meter, 2> meters;
    std::uint64_t requestedMeters = 0, requestedStrip = 0; // of the last repaints the timer asked for

    bool dragging = false;
    juce::Point<float> dragStart;
    float dragStartGain = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaderStrip)
};
} // namespace kelto::ui
