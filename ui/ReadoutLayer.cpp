/*
 * Chooses one readout for the current pointer state and draws it in a box sized to its text. A
 * band's box sits beside the node and changes sides near the plot's edges, while the pointer's box
 * slides along near the bottom and stops at the sides. The solo banner is a separate call that
 * depends on the geometry alone.
 */
#include "ReadoutLayer.h"

#include "GraphDrawing.h"
#include "NodeLayer.h"
#include "ReadoutText.h"
#include "widgets/FontSet.h"
#include "widgets/Palette.h"

#include <algorithm>

namespace kelto::ui
{
using namespace graphDrawing;

namespace
{
const char* const kSoloBanner = "SOLO MODE   HOLD A BAND TO LISTEN";

void drawBandReadout (juce::Graphics& g, const ReadoutLayer::Inputs& in, int band)
{
    const auto& geometry = in.geometry;
    const auto text = ReadoutText::band (in.curves.cachedSettings (band), in.dynamicOffsets[(size_t) band]);
    const auto font = makeFont (fonts().medium, 13.78125f);
    const float width = font.getStringWidthFloat (text) + 16.0f;
    const float height = 20.0f;
    const auto node = NodeLayer::position (geometry, in.curves, band);

    // The box goes 14 px right of the node, or left of it when it would come within 4 px of the
    // plot's right edge. In a plot from 0 to 600, a node at 560 with a box 116 wide would end at
    // 690, so the box starts at 430.
    float x = node.x + 14.0f;
    if (x + width > geometry.x0 + geometry.width - 4.0f)
        x = node.x - 14.0f - width;
    // Above the node the 20 px box ends 6 px over its centre. Within 4 px of the plot's top it
    // moves to 12 px below the centre.
    float y = node.y - 26.0f;
    if (y < geometry.y0 + 4.0f)
        y = node.y + 12.0f;

    const juce::Rectangle<float> box (x, y, width, height);
    g.setColour (juce::Colour (0xe0141418));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (withAlphaByte (Palette::bandColour (band), 0x99));
    // Pulled in by half the stroke width, so the 1 px outline stays inside the box.
    g.drawRoundedRectangle (box.reduced (0.5f), 4.0f, 1.0f);
    g.setColour (Palette::text);
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, false);
}

void drawPointerReadout (juce::Graphics& g, const ReadoutLayer::Inputs& in)
{
    const auto& geometry = in.geometry;
    const auto pointer = in.pointer;
    const auto text = ReadoutText::pointer (geometry.xToFrequency (pointer.x), in.withCents);

    g.setColour (withAlphaByte (Palette::textFaint, 0x40));
    // The cast drops the fraction of x, so the line fills one whole pixel column instead of
    // blurring over two.
    g.fillRect (juce::Rectangle<float> ((float) (int) pointer.x, geometry.y0, 1.0f, geometry.height));

    const auto font = makeFont (fonts().medium, 13.125f);
    const float width = font.getStringWidthFloat (text) + 14.0f;
    const float lowest = geometry.x0 + 2.0f;
    const float highest = geometry.x0 + geometry.width - width - 2.0f;
    // Centred on the pointer but kept 2 px inside the plot. In a plot from 0 to 600 with a box 94
    // wide, a pointer at 10 gives 2 and one at 590 gives 504. If the box is wider than the plot,
    // the left limit wins.
    const float x = std::max (lowest, std::min (highest, pointer.x - width / 2.0f));
    const float y = geometry.y0 + geometry.height - geometry.bottomInset - 36.0f;
    const juce::Rectangle<float> box (x, y, width, 18.0f);

    g.setColour (juce::Colour (0xd0141418));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (Palette::textDim);
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, false);
}
} // namespace

void ReadoutLayer::paint (juce::Graphics& g, const Inputs& in)
{
    // The hovered band is not tried when a dragged band turns out to be unused; the pointer
    // readout is the only fallback.
    const int band = in.dragBand >= 0 ? in.dragBand : in.hoveredBand;
    if (band >= 0 && in.curves.isUsed (band))
        drawBandReadout (g, in, band);
    else if (in.pointerInside && in.geometry.containsPoint (in.pointer.x, in.pointer.y))
        drawPointerReadout (g, in);
}

void ReadoutLayer::paintSoloBanner (juce::Graphics& g, const GraphGeometry& geometry)
{
    g.setColour (withAlphaByte (Palette::accent, 0xe6));
    g.setFont (labelFont (8.5f));
    // The right-aligned text ends 50 px short of the plot's right edge.
    g.drawText (kSoloBanner,
                juce::Rectangle<float> (geometry.x0 + geometry.width - 320.0f, geometry.y0 + geometry.height - 32.0f,
                                        270.0f, 18.0f),
                juce::Justification::centredRight, false);
}
} // namespace kelto::ui
