#pragma once

#include "BandCurves.h"
#include "GraphGeometry.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <bitset>

namespace kelto::ui
{
/** The band nodes of the EQ graph: a numbered dot per used band, larger and ringed when selected
    or hovered, hollow when off, marked when soloed; and for a dynamic band with gain, its range and
    the gain it applies at the moment. */
struct NodeLayer
{
    /** What the nodes are drawn from. */
    struct Inputs
    {
        const GraphGeometry& geometry;
        const BandCurves& curves;
        const std::array<float, BandCurves::kBands>& dynamicOffsets; // dB each dynamic band adds now
        std::bitset<BandCurves::kBands> solo;                        // the bands soloed
        int selectedBand = -1, hoveredBand = -1;
    };

    /** Where band n's node is drawn: its frequency, and its gain for shapes with gain (0 dB for
        the others), held 10 px inside the plot. */
    static juce::Point<float> position (const GraphGeometry&, const BandCurves&, int band) noexcept;

    /** Every used band's node, in band order. */
    static void paint (juce::Graphics&, const Inputs&);
};
} // namespace kelto::ui
