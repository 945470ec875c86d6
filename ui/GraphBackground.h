#pragma once

#include "GraphGeometry.h"

#include <juce_graphics/juce_graphics.h>

namespace kelto::ui
{
/** The still layer of the EQ graph: the well, the plot's vignette, the decibel and frequency
    grids with their labels, the spectrum scale and the shading above Nyquist. The graph draws it
    into a cached image whenever the range, rate, insets, scale or size change. */
struct GraphBackground
{
    /** Draws the layer over the whole clip, in component coordinates; the shading starts at half
        the sample rate. */
    static void paint (juce::Graphics& g, const GraphGeometry& geometry, double sampleRate);

    /** Decibel step of the grid for a half-range: 0.5 to 12 dB, at most 4.5 steps per half. */
    static float gridStep (float range) noexcept;

    /** The label of a grid value: "+6", "0", "-1.5". */
    static juce::String gainLabel (float value, float step);

    /** The label of a frequency: "20", "500", "1k", "20k". */
    static juce::String frequencyLabel (double hz);
};
} // namespace kelto::ui
