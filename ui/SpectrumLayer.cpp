/*
 * Turns each spectrum into one y per pixel column, then either paints the curve or folds the same
 * points into a signature. A level callback passes through SpectrumColumns::reduce, then smooth,
 * then columnY, which places the point on the plot. One SpectrumColumns object serves all spectra
 * in turn, so a curve has to be finished before the next reduce. The sign methods repeat the
 * conditions and column limits of the paint methods, so a change to what is drawn belongs in both.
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
// The last column, counted from the plot's left edge, that starts at or below half the sample
// rate; -1 when there is none. With x0 = 40 and half the rate at x = 540.6 it is column 500, or
// 399 if there are just 400 columns.
int lastSpectrumColumn (const SpectrumLayer::Inputs& in)
{
    const float nyquistX = in.geometry.frequencyToX (in.spectra.sampleRate() / 2.0);
    return juce::jlimit (-1, in.columns.size() - 1, (int) std::floor (nyquistX - in.geometry.x0));
}

/** Where a smoothed column's level lies, held just below the plot. */
float columnY (const GraphGeometry& geometry, float level) noexcept
{
    // y grows downwards, so min limits how low a point can lie: with y0 = 10 and a height of 200,
    // no level goes below y = 212.
    return std::min (geometry.levelToY (level), geometry.y0 + geometry.height + 2.0f);
}

/** The smoothed columns as one y per column from the plot's left edge. */
ColumnCanvas::Edge spectrumCurve (const SpectrumLayer::Inputs& in, int lastColumn, ColumnCanvas& canvas)
{
    // Works on what the last reduce left in the columns, so the caller must have reduced up to the
    // same lastColumn.
    in.columns.smooth (lastColumn);
    const float* smoothed = in.columns.smoothedLevels();
    // lastColumn is an index that is itself included, hence one more point than its value.
    float* y = canvas.curveBuffer (lastColumn + 1);
    for (int j = 0; j <= lastColumn; ++j)
        y[j] = columnY (in.geometry, smoothed[j]);
    return ColumnCanvas::Edge::curve (y, lastColumn + 1, in.geometry.x0);
}

ColumnCanvas::Edge plotBottom (const SpectrumLayer::Inputs& in)
{
    return ColumnCanvas::Edge::line (in.geometry.y0 + in.geometry.height);
}

// Takes the same steps as spectrumCurve without a canvas: smooths the reduced columns and adds
// each y in units of step. highest is carried from spectrum to spectrum, so it ends as the least y
// of all that were signed.
void signColumns (FrameSignature& signature, const SpectrumLayer::Inputs& in, int lastColumn, float step,
                  float& highest)
{
    in.columns.smooth (lastColumn);
    const float* smoothed = in.columns.smoothedLevels();
    for (int j = 0; j <= lastColumn; ++j)
    {
        const float y = columnY (in.geometry, smoothed[j]);
        signature.add (y, step);
        highest = std::min (highest, y); // a NaN leaves it where it was
    }
}

// The overlay's counterpart to reading SpectrumSource::levelAt: the columns are filled from the
// track's own stored spectrum, with the same tilt as the graph's spectra.
void reduceOverlayTrack (const SpectrumLayer::Inputs& in, int lastColumn, const OverlayTrack& track)
{
    in.columns.reduce (lastColumn, in.tilt, [&track] (double low, double high)
                       { return SpectrumColumns::logSpectrumLevel (track.spectrum.data(), low, high); });
}

void clipToPlot (ColumnCanvas& canvas, const SpectrumLayer::Inputs& in)
{
    const auto& geometry = in.geometry;
    // A flat outline held 2 pixels below the plot by columnY falls outside this clip, so silence
    // draws no line along the bottom edge.
    canvas.clipTo (in.bounds.getIntersection (
        juce::Rectangle<float> (geometry.x0, geometry.y0, geometry.width, geometry.height).toNearestInt()));
}

// The shade spans the plot's height and not the curve's, so a given y has the same colour however
// loud the spectrum is.
ColumnCanvas::Shade verticalShade (juce::Colour top, juce::Colour bottom, const GraphGeometry& geometry)
{
    return ColumnCanvas::Shade::vertical (top, geometry.y0, bottom, geometry.y0 + geometry.height);
}
} // namespace

void SpectrumLayer::paintSpectra (ColumnCanvas& canvas, const Inputs& in, Shown shown)
{
    const auto& geometry = in.geometry;
    const auto& spectra = in.spectra;

    const int last = lastSpectrumColumn (in);
    // A curve needs at least two columns, 0 and 1. signSpectra stops at the same limit.
    if (last < 1)
        return;

    clipToPlot (canvas, in);
    // Overwrites the shared columns, so the curve of one row is filled and stroked before the next
    // row is asked for.
    const auto curveOf = [&] (int row)
    {
        in.columns.reduce (last, in.tilt,
                           [&spectra, row] (double low, double high) { return spectra.levelAt (row, low, high); });
        return spectrumCurve (in, last, canvas);
    };

    if (shown.pre && spectra.hasSignal (SpectrumSource::kPreRow))
    {
        const auto curve = curveOf (SpectrumSource::kPreRow);
        canvas.fill (curve, plotBottom (in), ColumnCanvas::Shade::solid (withAlphaByte (Palette::white, 0x0b)));
        canvas.stroke (curve, 1.0f, withAlphaByte (Palette::white, 0x29));
    }

    if (shown.post && spectra.hasSignal (SpectrumSource::kPostRow))
    {
        const auto curve = curveOf (SpectrumSource::kPostRow);
        canvas.fill (curve, plotBottom (in),
                     verticalShade (withAlphaByte (Palette::accent, 0x33), withAlphaByte (Palette::accent, 0x05), geometry));
        canvas.stroke (curve, 1.2f, withAlphaByte (Palette::accent, 0x8c));
    }

    if (shown.sidechain && spectra.hasSignal (SpectrumSource::kSidechainRow))
        canvas.stroke (curveOf (SpectrumSource::kSidechainRow), 1.0f, withAlphaByte (Palette::violet, 0xb2));
}

void SpectrumLayer::paintOverlay (ColumnCanvas& canvas, const Inputs& in, const Tracks& tracks)
{
    if (tracks.overlay.empty())
        return;

    const int last = lastSpectrumColumn (in);
    // One column more is required here than in paintSpectra; signOverlay uses this same limit.
    if (last < 2)
        return;

    clipToPlot (canvas, in);
    const int viewed = tracks.viewed;
    const int hovered = tracks.hovered;

    // The fill fades to 15% of its strength at the plot's bottom: a hovered track goes from 0.22
    // to 0.033.
    const auto drawTrack = [&] (const OverlayTrack& track, float fillStrength, float lineAlpha, float lineWidth)
    {
        reduceOverlayTrack (in, last, track);
        const auto curve = spectrumCurve (in, last, canvas);

        const juce::Colour colour (track.colour);
        if (fillStrength > 0.0f)
            canvas.fill (curve, plotBottom (in),
                         verticalShade (withAlphaFraction (colour, fillStrength),
                                        withAlphaFraction (colour, 0.15f * fillStrength), in.geometry));
        canvas.stroke (curve, lineWidth, withAlphaFraction (colour, lineAlpha));
    };

    // isShown is asked here for tracks neither viewed nor hovered, so it must hold a callable: an
    // empty std::function throws when called.
    for (const auto& track : tracks.overlay.tracks())
        if (track.slot != viewed && track.slot != hovered && tracks.isShown (track.slot))
            drawTrack (track, 0.08f, 0.45f, 1.1f);

    // A second pass puts the hovered track on top of the others, and draws it even when it is not
    // picked to show.
    for (const auto& track : tracks.overlay.tracks())
        if (track.slot != viewed && track.slot == hovered)
            drawTrack (track, 0.22f, 0.95f, 1.5f);
}

void SpectrumLayer::signSpectra (FrameSignature& signature, const Inputs& in, Shown shown, float step, float& highest)
{
    const int last = lastSpectrumColumn (in);
    signature.add (last);
    if (last < 1)
        return;

    // Indexed by row, so the order has to follow kPreRow, kPostRow and kSidechainRow.
    const bool on[SpectrumSource::kRows] = { shown.pre, shown.post, shown.sidechain };
    for (int row = 0; row < SpectrumSource::kRows; ++row)
    {
        const bool drawn = on[row] && in.spectra.hasSignal (row);
        // The flag is added for undrawn rows too, so switching a row off changes the signature
        // even though no points follow.
        signature.add (drawn);
        if (!drawn)
            continue;

        in.columns.reduce (last, in.tilt,
                           [&in, row] (double low, double high) { return in.spectra.levelAt (row, low, high); });
        signColumns (signature, in, last, step, highest);
    }
}

void SpectrumLayer::signOverlay (FrameSignature& signature, const Inputs& in, const Tracks& tracks, float step,
                                 float& highest)
{
    const int last = lastSpectrumColumn (in);
    signature.add (last);
    signature.add (tracks.viewed);
    // Hovering changes a track's strength and line width but not its points, so the slot itself
    // has to be part of the signature.
    signature.add (tracks.hovered);
    if (last < 2)
        return;

    for (const auto& track : tracks.overlay.tracks())
    {
        // Joins the two passes of paintOverlay into one condition: hovered or picked, but not the
        // viewed track.
        const bool drawn = track.slot != tracks.viewed && (track.slot == tracks.hovered || tracks.isShown (track.slot));
        signature.add (track.slot);
        signature.add (drawn);
        if (!drawn)
            continue;

        signature.add (static_cast<std::uint64_t> (track.colour));
        reduceOverlayTrack (in, last, track);
        signColumns (signature, in, last, step, highest);
    }
}

void SpectrumLayer::paintPeakMarker (juce::Graphics& g, const GraphGeometry& geometry, double frequency,
                                     float level)
{
    const juce::Point<float> centre (geometry.frequencyToX (frequency), geometry.levelToY (level));
    g.setColour (withAlphaByte (Palette::accentSoft, 0xe6));
    // The ellipse is given by its box, which starts 7 pixels left of and above the centre and is
    // 14 wide, so the ring stays centred on the peak.
    g.drawEllipse (centre.x - 7.0f, centre.y - 7.0f, 14.0f, 14.0f, 1.2f);
    g.setColour (withAlphaByte (Palette::accentSoft, 0x59));
    fillCircle (g, centre, 2.0f);
}
} // namespace kelto::ui
