/*
 * Draws spectra as smoothed curves, and can fold the same curves into a frame signature without
 * drawing them. Both ways take one route: find the last column below half the sample rate, reduce
 * a spectrum into in.columns, smooth it and turn the levels into y positions. The columns are one
 * shared buffer that each spectrum overwrites, so a spectrum has to be painted or signed before
 * the next is reduced. The signing methods repeat the painting methods' conditions and y formula;
 * a change to one side needs the same change on the other, or the picture could change while its
 * signature does not.
 */
#include "SpectrumLayer.h"

#include "GraphDrawing.h"
#include "widgets/Palette.h"

#include <algorithm>
#include <cmath>

namespace kelto::ui
{
using namespace graphDrawing;

namespace
{
// Column j is drawn at x0 + j, so the distance from x0 to half the sample rate, rounded down, is
// the last column to draw. With that limit 700.6 pixels in, the result is 700 for 900 columns and
// 499 for 500. It is -1 when there are no columns or the limit lies left of the plot.
int lastSpectrumColumn (const SpectrumLayer::Inputs& in)
{
    const float nyquistX = in.geometry.frequencyToX (in.spectra.sampleRate() / 2.0);
    return juce::jlimit (-1, in.columns.size() - 1, (int) std::floor (nyquistX - in.geometry.x0));
}

// Needs in.columns already reduced up to lastColumn. Both paths are cleared first, so a caller can
// use the same two for one spectrum after another.
bool makeSpectrumPaths (const SpectrumLayer::Inputs& in, int lastColumn, juce::Path& line, juce::Path& fill)
{
    const auto& geometry = in.geometry;
    in.columns.smooth (lastColumn);
    const float* smoothed = in.columns.smoothedLevels();
    const float bottom = geometry.y0 + geometry.height;

    line.clear();
    fill.clear();
    fill.startNewSubPath (geometry.x0, bottom);
    for (int j = 0; j <= lastColumn; ++j)
    {
        // y grows downwards, so std::min stops very low levels 2 pixels below the plot, where the
        // clip keeps the line out of sight.
        const juce::Point<float> point (geometry.x0 + (float) j, std::min (geometry.levelToY (smoothed[j]), bottom + 2.0f));
        if (j == 0)
            line.startNewSubPath (point);
        else
            line.lineTo (point);
        fill.lineTo (point);
    }
    fill.lineTo (geometry.x0 + (float) lastColumn, bottom);
    fill.closeSubPath();
    return true;
}

void signColumns (FrameSignature& signature, const SpectrumLayer::Inputs& in, int lastColumn, float step)
{
    const auto& geometry = in.geometry;
    in.columns.smooth (lastColumn);
    const float* smoothed = in.columns.smoothedLevels();
    const float bottom = geometry.y0 + geometry.height;
    // The y values are computed exactly as in makeSpectrumPaths, limit included, so levels that
    // differ only below that limit sign alike.
    for (int j = 0; j <= lastColumn; ++j)
        signature.add (std::min (geometry.levelToY (smoothed[j]), bottom + 2.0f), step);
}

void reduceOverlayTrack (const SpectrumLayer::Inputs& in, int lastColumn, const OverlayTrack& track)
{
    in.columns.reduce (lastColumn, in.tilt, [&track] (double low, double high)
                       { return SpectrumColumns::logSpectrumLevel (track.spectrum.data(), low, high); });
}

void clipToPlot (juce::Graphics& g, const SpectrumLayer::Inputs& in)
{
    const auto& geometry = in.geometry;
    // This narrows the clip of the Graphics itself, so the caller must hold a ScopedSaveState to
    // get the old clip back.
    g.reduceClipRegion (in.bounds.getIntersection (
        juce::Rectangle<float> (geometry.x0, geometry.y0, geometry.width, geometry.height).toNearestInt()));
}
} // namespace

void SpectrumLayer::paintSpectra (juce::Graphics& g, const Inputs& in, Shown shown)
{
    const auto& geometry = in.geometry;
    const auto& spectra = in.spectra;

    const int last = lastSpectrumColumn (in);
    // A line needs two points, hence columns 0 and 1 at least; signSpectra stops at the same
    // limit.
    if (last < 1)
        return;

    const float tilt = in.tilt;
    const juce::Graphics::ScopedSaveState saved (g);
    clipToPlot (g, in);

    juce::Path line, fill;
    // Refills the columns and both paths for one row, so what it made for the row before must be
    // painted by then.
    const auto reduceRow = [&] (int row)
    {
        in.columns.reduce (last, tilt,
                           [&spectra, row] (double low, double high) { return spectra.levelAt (row, low, high); });
        makeSpectrumPaths (in, last, line, fill);
    };

    // The rows are painted from back to front: pre, then post over it, then the sidechain line on
    // top.
    if (shown.pre && spectra.hasSignal (SpectrumSource::kPreRow))
    {
        reduceRow (SpectrumSource::kPreRow);
        g.setColour (withAlphaByte (Palette::white, 0x0b));
        g.fillPath (fill);
        g.setColour (withAlphaByte (Palette::white, 0x29));
        g.strokePath (line, thinStroke (1.0f));
    }

    if (shown.post && spectra.hasSignal (SpectrumSource::kPostRow))
    {
        reduceRow (SpectrumSource::kPostRow);
        g.setGradientFill (juce::ColourGradient::vertical (withAlphaByte (Palette::accent, 0x33), geometry.y0,
                                                           withAlphaByte (Palette::accent, 0x05),
                                                           geometry.y0 + geometry.height));
        g.fillPath (fill);
        g.setColour (withAlphaByte (Palette::accent, 0x8c));
        g.strokePath (line, thinStroke (1.2f));
    }

    if (shown.sidechain && spectra.hasSignal (SpectrumSource::kSidechainRow))
    {
        reduceRow (SpectrumSource::kSidechainRow);
        g.setColour (withAlphaByte (Palette::violet, 0xb2));
        g.strokePath (line, thinStroke (1.0f));
    }
}

void SpectrumLayer::paintOverlay (juce::Graphics& g, const Inputs& in, const Tracks& tracks)
{
    const auto& geometry = in.geometry;

    if (tracks.overlay.empty())
        return;

    const int last = lastSpectrumColumn (in);
    if (last < 2)
        return;

    const float tilt = in.tilt;
    const juce::Graphics::ScopedSaveState saved (g);
    clipToPlot (g, in);

    const int viewed = tracks.viewed;
    const int hovered = tracks.hovered;
    juce::Path line, fill;

    const auto drawTrack = [&] (const OverlayTrack& track, float fillStrength, float lineAlpha, float lineWidth)
    {
        reduceOverlayTrack (in, last, track);
        makeSpectrumPaths (in, last, line, fill);

        const juce::Colour colour (track.colour);
        // The fill fades to 15 % of its strength at the bottom of the plot: 0.22 at the top ends
        // at 0.033. A strength of 0 would leave the line alone.
        if (fillStrength > 0.0f)
        {
            g.setGradientFill (juce::ColourGradient::vertical (withAlphaFraction (colour, fillStrength), geometry.y0,
                                                               withAlphaFraction (colour, 0.15f * fillStrength),
                                                               geometry.y0 + geometry.height));
            g.fillPath (fill);
        }
        g.setColour (withAlphaFraction (colour, lineAlpha));
        g.strokePath (line, thinStroke (lineWidth));
    };

    // The hovered track is left out here and drawn in a second pass, so that it lies over the
    // others wherever it stands in the list.
    for (const auto& track : tracks.overlay.tracks())
        if (track.slot != viewed && track.slot != hovered && tracks.isShown (track.slot))
            drawTrack (track, 0.08f, 0.45f, 1.1f);

    // Hovering is enough to draw a track, picked to show or not; the viewed track stays out even
    // while hovered.
    for (const auto& track : tracks.overlay.tracks())
        if (track.slot != viewed && track.slot == hovered)
            drawTrack (track, 0.22f, 0.95f, 1.5f);
}

void SpectrumLayer::signSpectra (FrameSignature& signature, const Inputs& in, Shown shown, float step)
{
    const int last = lastSpectrumColumn (in);
    // Added before the early return, so a change of the last column changes the signature even
    // when no row is drawn.
    signature.add (last);
    if (last < 1)
        return;

    const bool on[SpectrumSource::kRows] = { shown.pre, shown.post, shown.sidechain };
    for (int row = 0; row < SpectrumSource::kRows; ++row)
    {
        // The flag goes in for undrawn rows too, so the same curve shown as pre or as post signs
        // differently: 1, 0, 0 against 0, 1, 0.
        const bool drawn = on[row] && in.spectra.hasSignal (row);
        signature.add (drawn);
        if (!drawn)
            continue;

        in.columns.reduce (last, in.tilt,
                           [&in, row] (double low, double high) { return in.spectra.levelAt (row, low, high); });
        signColumns (signature, in, last, step);
    }
}

void SpectrumLayer::signOverlay (FrameSignature& signature, const Inputs& in, const Tracks& tracks, float step)
{
    const int last = lastSpectrumColumn (in);
    signature.add (last);
    signature.add (tracks.viewed);
    // Hovering changes a track's strength, line width and place in the drawing order without
    // moving its points, so it has to be signed by itself.
    signature.add (tracks.hovered);
    if (last < 2)
        return;

    for (const auto& track : tracks.overlay.tracks())
    {
        // One condition for both passes of paintOverlay: with track 3 hovered, slot 3 counts as
        // drawn even if isShown (3) is false.
        const bool drawn = track.slot != tracks.viewed && (track.slot == tracks.hovered || tracks.isShown (track.slot));
        signature.add (track.slot);
        signature.add (drawn);
        if (!drawn)
            continue;

        signature.add (static_cast<std::uint64_t> (track.colour));
        reduceOverlayTrack (in, last, track);
        signColumns (signature, in, last, step);
    }
}

void SpectrumLayer::paintPeakMarker (juce::Graphics& g, const GraphGeometry& geometry, double frequency,
                                     float level)
{
    // The level is placed as given, without the tilt that reduce adds to the curves, and nothing
    // is clipped here.
    const juce::Point<float> centre (geometry.frequencyToX (frequency), geometry.levelToY (level));
    g.setColour (withAlphaByte (Palette::accentSoft, 0xe6));
    g.drawEllipse (centre.x - 7.0f, centre.y - 7.0f, 14.0f, 14.0f, 1.2f);
    g.setColour (withAlphaByte (Palette::accentSoft, 0x59));
    fillCircle (g, centre, 2.0f);
}
} // namespace kelto::ui
