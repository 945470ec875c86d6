/*
 * Lays out and draws a row of rounded tags, one for each overlay track except the viewed one,
 * moving x along and starting a new row when a tag would pass the right limit. In the remote view
 * a frame and a wider home tag come first and push the other tags along. Painting also writes each
 * tag's rectangle back to its track, so the stored bounds match the last paint only.
 */
#include "TagLayer.h"

#include "GraphDrawing.h"
#include "widgets/FontSet.h"
#include "widgets/Palette.h"

namespace kelto::ui
{
using namespace graphDrawing;

namespace
{
const char* const kHomeCaption = "ESC  HOME";

// The remote view's frame around the whole graph, and its home tag; returns the tag's advance.
float drawRemoteTag (juce::Graphics& g, const TagLayer::Inputs& in, float x, float y)
{
    const auto colour = in.trackColour;
    g.setColour (withAlphaByte (colour, 0x99));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) in.bounds.getWidth() - 1.0f, (float) in.bounds.getHeight() - 1.0f,
                            6.0f, 1.4f);

    // The tag is measured and drawn in whatever font the Graphics holds, so paint sets the label
    // font before calling this.
    const auto font = g.getCurrentFont();
    const auto name = in.trackName.toUpperCase();
    // The 34 pixels are 10 at each end and 14 between the name and the caption.
    const float width = font.getStringWidthFloat (name) + font.getStringWidthFloat (kHomeCaption) + 34.0f;

    g.setColour (withAlphaByte (colour, 0x29));
    g.fillRoundedRectangle (x, y, width, 16.0f, 8.0f);
    g.setColour (colour);
    g.drawText (name, juce::Rectangle<float> (x + 10.0f, y, width - 10.0f, 16.0f), juce::Justification::centredLeft,
                false);
    g.setColour (withAlphaByte (colour, 0x99));
    g.drawText (kHomeCaption, juce::Rectangle<float> (x, y, width - 10.0f, 16.0f), juce::Justification::centredRight,
                false);
    return width + 14.0f;
}
} // namespace

void TagLayer::paint (juce::Graphics& g, OverlayTracks& overlay, const Inputs& in)
{
    const auto& geometry = in.geometry;

    // The loop below skips the viewed track, whose rectangle from an earlier paint would otherwise
    // remain.
    for (auto& track : overlay.tracks())
        track.tagBounds = {};

    const float rowStart = geometry.x0 + 60.0f;
    const float wrapAt = geometry.x0 + geometry.width - 48.0f;
    float x = rowStart;
    float y = geometry.y0 + geometry.topInset + 6.0f;
    const auto font = labelFont (8.5f);
    g.setFont (font);

    if (in.remote)
        x += drawRemoteTag (g, in, x, y);

    const int viewed = in.viewed;
    for (auto& track : overlay.tracks())
    {
        if (track.slot == viewed)
            continue;

        const bool shown = in.isShown (track.slot);
        const bool hover = track.slot == in.hovered;
        const auto label = track.name.toUpperCase();
        const float width = font.getStringWidthFloat (label) + 26.0f;
        // With x0 = 0 and a plot 600 wide, tags start at 60 and wrap at 552: at x = 500 an 80
        // pixel tag would end at 580, so it moves down a row. The second test keeps a tag too wide
        // for any row from leaving an empty row above it.
        if (x + width > wrapAt && x > rowStart)
        {
            x = rowStart;
            y += 22.0f;
        }

        const juce::Colour colour (track.colour);
        if (shown || hover)
        {
            g.setColour (withAlphaFraction (colour, hover ? 0.22f : 0.12f));
            g.fillRoundedRectangle (x, y, width, 16.0f, 8.0f);
        }
        g.setColour (withAlphaFraction (colour, shown ? 0.95f : 0.45f));
        g.fillEllipse (x + 9.0f, y + 5.5f, 5.0f, 5.0f);

        if (shown)
            g.setColour (withAlphaByte (colour, 0xf2));
        else
            g.setColour (withAlphaByte (Palette::white, hover ? 0xff : 0xcc));
        g.drawText (label, juce::Rectangle<float> (x + 19.0f, y, width - 19.0f, 16.0f),
                    juce::Justification::centredLeft, false);

        // The rectangle reaches 3 pixels past the tag on every side. Its height of 22 equals the
        // step between rows, so rows meet without overlapping, while neighbours in a row stay 2
        // pixels apart.
        track.tagBounds = { x - 3.0f, y - 3.0f, width + 6.0f, 22.0f };
        x += width + 8.0f;
    }
}
} // namespace kelto::ui
