#pragma once

#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace kelto::ui
{
/** A scrolling history of a gain in dB (a band's dynamic gain, or the Make Room cut) beside a level
    meter, with the range as a dashed line and the present value as a readout. Message thread only. */
class DynamicsScope : public juce::Component
{
public:
    static constexpr int kHistory = 160;

    DynamicsScope();

    /** Adds one point at the right: the gain now, the level that drives it, and the range. */
    void push (float valueDb, float levelDb, float rangeDb);

    /** Empties the history (all 0 dB) and the meter; range and readout stay. */
    void reset();

    /** The readout: one decimal and " dB", with a "+" only above +0.05 dB. */
    static juce::String readoutText (float currentDb);

    /** dB per half height of the plot: at least 6, else the range with 2 dB to spare. */
    float scaleDb() const noexcept;

    float getLevel() const noexcept { return level; }
    float getRange() const noexcept { return range; }
    float getCurrent() const noexcept { return current; }

    /** The history point i, oldest first. */
    float historyAt (int i) const noexcept;

    juce::Colour accentColour = Palette::accent;

    void paint (juce::Graphics&) override;

private:
    struct Plot
    {
        float top, height, mid, bottom;
    };

    Plot plot() const noexcept;
    void paintMeter (juce::Graphics&, const Plot&, float meterWidth) const;
    void paintGraph (juce::Graphics&, const Plot&, float x0, float graphWidth) const;

    std::array<float, kHistory> history{};
    int writeIndex = 0;
    int steadyPushes = 0; // pushes in a row that repeated the one before
    float level = -60.0f;
    float range = 0.0f;
    float current = 0.0f;
};
} // namespace kelto::ui
