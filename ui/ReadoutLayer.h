#pragma once

#include "BandCurves.h"
#include "GraphGeometry.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace kelto::ui
{
/** The texts over the EQ graph: the readout of the band being dragged or hovered beside its node,
    or else the frequency and note under the pointer with a line down the plot; and the banner of
    solo mode. */
struct ReadoutLayer
{
    /** What the readouts are drawn from. */
    struct Inputs
    {
        const GraphGeometry& geometry;
        const BandCurves& curves;
        const std::array<float, BandCurves::kBands>& dynamicOffsets; // dB each dynamic band adds now
        int dragBand = -1, hoveredBand = -1;                         // the dragged band goes first
        juce::Point<float> pointer;
        bool pointerInside = false;
        bool withCents = false; // the pointer's note with its cents
    };

    /** The band readout, or the pointer readout while the pointer is over the plot. */
    static void paint (juce::Graphics&, const Inputs&);

    /** The banner at the plot's bottom right that says solo mode is on. */
    static void paintSoloBanner (juce::Graphics&, const GraphGeometry&);
};
} // namespace kelto::ui
