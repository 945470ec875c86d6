/*
 * Draws the band nodes from the cached curve settings handed over in Inputs and keeps no state
 * between paints. Used bands are painted in index order, so where two nodes overlap the higher
 * band lies on top. Each node is built up from back to front: dynamics lines, selection halo,
 * disc, ring, number and solo mark. Its centre comes from position(), which the band readout also
 * calls, so the text follows the dot even when the dot is held at the plot's edge.
 */
#include "NodeLayer.h"

#include "GraphDrawing.h"
#include "widgets/FontSet.h"
#include "widgets/Palette.h"

#include <algorithm>

namespace kelto::ui
{
using namespace graphDrawing;

namespace
{
constexpr float kNodeRadius = 7.0f;
constexpr float kNodeEdge = 10.0f; // nodes stay this far inside the plot's top and bottom

// The thin line with a cross tick reaches to the gain at full dynamic range, the thick one to the
// gain applied now. Both ends start from the scaled gain, while the lines leave from the unscaled
// gain that places the node. With gain 6, scale 0.5, range -4 and offset -1, they run from 6 dB to
// -1 dB and to 2 dB.
void drawDynamicIndicator (juce::Graphics& g, const NodeLayer::Inputs& in, int band, juce::Point<float> node,
                           juce::Colour colour)
{
    const auto& geometry = in.geometry;
    const auto& record = in.curves.cachedSettings (band);
    const double scaledGain = in.curves.cachedGainScale() * record.gain;
    const float yNode = geometry.gainToY (record.gain);
    const float yRange = geometry.gainToY (scaledGain + record.dynamicRange);
    const float yLive = geometry.gainToY (scaledGain + in.dynamicOffsets[(size_t) band]);

    g.setColour (withAlphaByte (colour, 0x59));
    g.drawLine (node.x, yNode, node.x, yRange, 1.0f);
    g.drawLine (node.x - 4.0f, yRange, node.x + 4.0f, yRange, 1.0f);
    g.setColour (withAlphaByte (colour, 0xe6));
    g.drawLine (node.x, yNode, node.x, yLive, 3.0f);
}

void drawNode (juce::Graphics& g, const NodeLayer::Inputs& in, int band)
{
    const auto& curves = in.curves;
    const auto node = NodeLayer::position (in.geometry, curves, band);
    const auto colour = Palette::bandColour (band);
    const bool selected = band == in.selectedBand;
    const bool hovered = band == in.hoveredBand;
    const bool on = curves.isOn (band);
    // The radius is 7 px plain, 8 hovered, 8.5 selected and 9.5 when both apply; halo, ring,
    // number box and solo text are all placed from it.
    const float radius = kNodeRadius + (selected ? 1.5f : 0.0f) + (hovered ? 1.0f : 0.0f);

    // Drawn before the disc, so that the dot covers the start of the lines.
    if (curves.cachedSettings (band).dynamic && curves.hasGain (band))
        drawDynamicIndicator (g, in, band, node, colour);

    if (selected)
    {
        g.setColour (withAlphaByte (colour, 0x2e));
        fillCircle (g, node, radius + 6.0f);
    }

    // A band that is off is filled with the well colour and keeps its own colour for ring and
    // number, which makes it look hollow.
    g.setColour (on ? withAlphaByte (colour, selected || hovered ? 0xff : 0xe6) : Palette::well);
    fillCircle (g, node, radius);

    if (on)
        g.setColour (selected ? Palette::white : colour.brighter (0.4f));
    else
        g.setColour (withAlphaByte (colour, 0x99));
    g.drawEllipse (node.x - radius, node.y - radius, 2.0f * radius, 2.0f * radius, selected ? 1.6f : 1.0f);

    g.setColour (on ? Palette::well : colour);
    g.setFont (makeFont (fonts().medium, 11.8125f));
    g.drawText (juce::String (band + 1),
                juce::Rectangle<float> (node.x - radius, node.y - radius, 2.0f * radius, 2.0f * radius),
                juce::Justification::centred, false);

    if (in.solo[(size_t) band])
    {
        g.setColour (Palette::accent);
        g.setFont (labelFont (8.0f));
        g.drawText ("SOLO", juce::Rectangle<float> (node.x - 20.0f, node.y + radius + 2.0f, 40.0f, 10.0f),
                    juce::Justification::centred, false);
    }
}
} // namespace

juce::Point<float> NodeLayer::position (const GraphGeometry& geometry, const BandCurves& curves, int band) noexcept
{
    const auto& record = curves.cachedSettings (band);
    const float x = geometry.frequencyToX (record.frequency);
    const float y = geometry.gainToY (curves.hasGain (band) ? record.gain : 0.0);
    const float low = geometry.y0 + kNodeEdge;
    const float high = geometry.y0 + geometry.height - kNodeEdge;
    // Only y is held in; x follows the frequency freely. In a plot 300 px high with y0 at 0, y
    // stays within 10 to 290. Taking the maximum last gives a definite answer, the upper limit,
    // even in a plot under 20 px high, where the two limits cross.
    return { x, std::max (low, std::min (high, y)) };
}

void NodeLayer::paint (juce::Graphics& g, const Inputs& in)
{
    for (int n = 0; n < BandCurves::kBands; ++n)
        if (in.curves.isUsed (n))
            drawNode (g, in, n);
}
} // namespace kelto::ui
