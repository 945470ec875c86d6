/*
 * Turns response values that are already computed into curves, with value i standing i pixels
 * right of the plot's left edge. The band layer and the Make Room cut are built as paths for
 * juce::Graphics, while the moving curves go as column edges into a ColumnCanvas. Both routes take
 * their end point from lastCurvePoint and their heights from curveY, so still and moving curves
 * line up. No state is kept between calls; paintMakeRoomCut also refills the caller's cutPerPoint,
 * even when it draws nothing.
 */
#include "CurveLayer.h"

#include "GraphDrawing.h"
#include "link/LinkLayout.h"
#include "widgets/Palette.h"

#include <algorithm>
#include <cmath>

namespace kelto::ui
{
using namespace graphDrawing;

namespace
{
// Make Room's cut profile: 64 points from 30 Hz to 20 kHz.
constexpr double kCutLowestHz = 30.0, kCutSpan = 2000.0 / 3.0;
// In dB. A profile that nowhere goes below this counts as no cut.
constexpr float kCutVisibleDb = -0.05f;

// Curves can fall hundreds of decibels; points far outside the plot are held where no visible
// pixel can tell the difference.
float curveY (const GraphGeometry& geometry, float db) noexcept
{
    // With y0 = 20 and a height of 300 the limits are -1180 and 1520. The minimum height of 1
    // keeps the range open when the plot has no height.
    const float reach = 4.0f * std::max (geometry.height, 1.0f);
    return juce::jlimit (geometry.y0 - reach, geometry.y0 + geometry.height + reach, geometry.gainToY (db));
}

// Index of the last point at or below Nyquist, or -1 when there is none. With x0 = 40 and Nyquist
// at x = 640.7 it is 600, or 499 if the curves hold only 500 points. Any vector drawn through
// these helpers needs at least this index plus one values.
int lastCurvePoint (const CurveLayer::Inputs& in) noexcept
{
    const float nyquistX = in.geometry.frequencyToX (in.curves.cachedSampleRate() / 2.0);
    const int last = (int) std::floor (nyquistX - in.geometry.x0);
    return juce::jlimit (-1, in.curves.size() - 1, last);
}

juce::Path curvePath (const CurveLayer::Inputs& in, const std::vector<float>& values)
{
    juce::Path path;
    const int last = lastCurvePoint (in);
    for (int i = 0; i <= last; ++i)
    {
        const juce::Point<float> point (in.geometry.x0 + (float) i, curveY (in.geometry, values[(size_t) i]));
        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
    return path;
}

// Closes the curve along the 0 dB line rather than the plot's bottom, so a boost fills the area
// above that line and a cut the area below it.
juce::Path closedCurvePath (const CurveLayer::Inputs& in, const std::vector<float>& values)
{
    auto path = curvePath (in, values);
    const int last = lastCurvePoint (in);
    if (last < 0)
        return path;

    const float zeroY = in.geometry.gainToY (0.0);
    path.lineTo (in.geometry.x0 + (float) last, zeroY);
    path.lineTo (in.geometry.x0, zeroY);
    path.closeSubPath();
    return path;
}
} // namespace

void CurveLayer::paintBands (juce::Graphics& g, const Inputs& in)
{
    const auto& geometry = in.geometry;
    const auto& curves = in.curves;

    for (int n = 0; n < BandCurves::kBands; ++n)
    {
        if (!curves.isUsed (n))
            continue;

        const bool hot = n == in.selectedBand || n == in.hoveredBand;
        // Scales fill and line alike: a selected band that is off gets a fill alpha of 0.18 * 0.35
        // = 0.063.
        const float strength = curves.isOn (n) ? 1.0f : 0.35f;
        const auto colour = Palette::bandColour (n);
        const auto& curve = curves.bandCurve (n);

        g.setColour (withAlphaFraction (colour, (hot ? 0.18f : 0.07f) * strength));
        g.fillPath (closedCurvePath (in, curve));
        g.setColour (withAlphaFraction (colour, (hot ? 0.95f : 0.55f) * strength));
        g.strokePath (curvePath (in, curve), thinStroke (hot ? 1.6f : 1.1f));
    }

    const auto& total = curves.total();
    g.setGradientFill (juce::ColourGradient::vertical (withAlphaByte (Palette::white, 0x1a), geometry.y0,
                                                       withAlphaByte (Palette::white, 0x05),
                                                       geometry.y0 + geometry.height));
    g.fillPath (closedCurvePath (in, total));

    // One path is stroked twice, the wide accent glow first so that the narrow white line stays on
    // top.
    const auto line = curvePath (in, total);
    g.setColour (withAlphaByte (Palette::accent, 0x38));
    g.strokePath (line, roundStroke (6.0f));
    g.setColour (withAlphaByte (Palette::white, 0xf2));
    g.strokePath (line, roundStroke (2.0f));
}

void CurveLayer::paintLive (ColumnCanvas& canvas, const Inputs& in)
{
    const auto& curves = in.curves;
    const int last = lastCurvePoint (in);
    if (!curves.anyLive() || last < 1)
        return;

    // Writes the curve into the numbered canvas buffer and wraps that memory as an edge. Two edges
    // used in one fill need different buffers, or the second curve would overwrite the first.
    const auto edgeOf = [&] (const std::vector<float>& values, int buffer)
    {
        float* y = canvas.curveBuffer (last + 1, buffer);
        for (int i = 0; i <= last; ++i)
            y[i] = curveY (in.geometry, values[(size_t) i]);
        return ColumnCanvas::Edge::curve (y, last + 1, in.geometry.x0);
    };

    for (int n = 0; n < BandCurves::kBands; ++n)
    {
        if (!curves.isLive (n))
            continue;

        const auto colour = Palette::bandColour (n);
        const auto still = edgeOf (curves.bandCurve (n), 0);
        const auto moving = edgeOf (curves.dynamicCurve (n), 1);
        canvas.fill (still, moving, ColumnCanvas::Shade::solid (withAlphaByte (colour, 0x38)));
        canvas.stroke (moving, 1.2f, withAlphaByte (colour, 0xe6));
    }

    // Buffer 0 can be reused here because the loop's fills are done.
    canvas.stroke (edgeOf (curves.liveTotal(), 0), 1.4f, withAlphaByte (Palette::accentSoft, 0xd9));
}

void CurveLayer::paintMakeRoomCut (juce::Graphics& g, const Inputs& in, const MakeRoomCut& makeRoom,
                                   std::vector<float>& cutPerPoint)
{
    const auto& geometry = in.geometry;
    const auto& pointFrequencies = makeRoom.pointFrequencies;

    // Cleared before any early return, so a cut that has ended leaves zeros and not old values.
    std::fill (cutPerPoint.begin(), cutPerPoint.end(), 0.0f);
    const float* profile = makeRoom.profile;
    const bool cut = std::any_of (profile, profile + link::kCutProfilePoints, [] (float v) { return v < kCutVisibleDb; });

    if (cut)
    {
        const double scale = (link::kCutProfilePoints - 1) / std::log (kCutSpan);
        for (size_t i = 0; i < cutPerPoint.size(); ++i)
        {
            // Position in the profile on a log frequency scale, 0 at 30 Hz and 63 at 20 kHz for 64
            // points. 1 kHz gives about 33.97, so the result is 3% of profile[33] and 97% of
            // profile[34]. Skipping both ends leaves 0 dB there and keeps k + 1 inside the
            // profile.
            const double h = std::log (pointFrequencies[i] / kCutLowestHz) * scale;
            if (h <= 0.0 || h >= link::kCutProfilePoints - 1)
                continue;
            const int k = (int) std::floor (h);
            const auto t = (float) (h - k);
            cutPerPoint[i] = profile[k] + (profile[k + 1] - profile[k]) * t;
        }
    }

    // An open page without a cut still draws the curve, as a flat line at 0 dB.
    const bool page = makeRoom.page;
    if (!cut && !page)
        return;

    g.setColour (withAlphaFraction (Palette::violet, page ? 0.28f : 0.18f));
    g.fillPath (closedCurvePath (in, cutPerPoint));
    g.setColour (withAlphaByte (Palette::violet, page ? 0xff : 0xcc));
    g.strokePath (curvePath (in, cutPerPoint), thinStroke (page ? 1.8f : 1.3f));

    if (!page)
        return;

    const float low = geometry.frequencyToX (juce::jlimit (10.0f, 30000.0f, makeRoom.lowHz));
    const float high = geometry.frequencyToX (juce::jlimit (10.0f, 30000.0f, makeRoom.highHz));
    g.setColour (withAlphaByte (Palette::violet, 0x0f));
    g.fillRect (juce::Rectangle<float> (low, geometry.y0, high - low, geometry.height));
    g.setColour (withAlphaByte (Palette::violet, 0x59));
    // The casts drop the fraction, so an edge at x = 212.7 is marked from 212 to 213.
    g.fillRect (juce::Rectangle<float> ((float) (int) low, geometry.y0, 1.0f, geometry.height));
    g.fillRect (juce::Rectangle<float> ((float) (int) high, geometry.y0, 1.0f, geometry.height));
}
} // namespace kelto::ui
