/*
 * Paints the graph's still layer from back to front: the well and vignette, the grid lines, the
 * shading above Nyquist, then the labels. Positions come from the geometry passed in, so lines and
 * labels agree with anything else mapped through the same geometry. One list of gain values,
 * running from high to low, feeds both the gain lines and their labels, and the loops over it rely
 * on that order to stop early. Nothing is kept between calls.
 */
#include "GraphBackground.h"

#include "widgets/FontSet.h"
#include "widgets/Palette.h"

#include <cmath>
#include <vector>

namespace kelto::ui
{
namespace
{
const juce::Colour kVignette { 0x50000000 };
const juce::Colour kZeroLine { 0x30ffffff };
const juce::Colour kFaintLine { 0x0cffffff };
const juce::Colour kAboveNyquist { 0x66000000 };
const juce::Colour kFrequencyLabel { 0xccffffff };
const juce::Colour kGainLabel { 0xd9ffffff };
const juce::Colour kLevelLabel { 0xb2ffffff };

constexpr float kLabelHeight = 13.75f;
constexpr float kLevelLabelHeight = 12.5f;
constexpr float kLabelMargin = 8.0f;
constexpr double kLabelledHz[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };

// The grid values from the top of the plot downwards, stopping below its bottom.
std::vector<float> gridValues (const GraphGeometry& geometry, float step)
{
    std::vector<float> values;
    const auto top = static_cast<float> (geometry.yToGain (geometry.y0));
    const auto bottom = static_cast<float> (geometry.yToGain (geometry.y0 + geometry.height));
    // +range sits below the plot's top, so the first value may exceed the range. With a plot 428
    // px high, no insets, a range of 12 and a step of 3, top is 12.75 and bottom about -10.2,
    // which gives 12, 9 and so on down to -12. The value past the bottom is left for the callers
    // to drop.
    for (float u = step * std::floor (top / step); u >= bottom - step; u -= step)
        values.push_back (u);
    return values;
}

void drawGainGrid (juce::Graphics& g, const GraphGeometry& geometry, const std::vector<float>& values)
{
    for (const auto u : values)
    {
        const auto y = (float) juce::roundToInt (geometry.gainToY (u));
        // The values fall, so y grows: lines above the plot are skipped and the first one below it
        // ends the loop.
        if (y < geometry.y0)
            continue;
        if (y > geometry.y0 + geometry.height)
            break;

        g.setColour (std::abs (u) < 0.01f ? kZeroLine : kFaintLine);
        g.fillRect (juce::Rectangle<float> (geometry.x0, y, geometry.width, 1.0f));
    }
}

void drawFrequencyGrid (juce::Graphics& g, const GraphGeometry& geometry)
{
    for (double decade = 10.0; decade <= 10000.0; decade *= 10.0)
    {
        for (int i = 1; i <= 9; ++i)
        {
            const double hz = i * decade;
            // Cuts the last decade short: 30 kHz still gets a line, 40 kHz would lie past the
            // axis.
            if (hz > GraphGeometry::kHighestHz)
                break;

            const bool major = i == 1 && decade >= 100.0;
            const auto x = (float) juce::roundToInt (geometry.frequencyToX (hz));
            g.setColour (major ? Palette::grid : kFaintLine);
            g.fillRect (juce::Rectangle<float> (x, geometry.y0, 1.0f, geometry.height));
        }
    }
}

void shadeAboveNyquist (juce::Graphics& g, const GraphGeometry& geometry, double sampleRate)
{
    // At 48 kHz the shading starts at 24 kHz. At 96 kHz the limit of 48 kHz is clamped to the end
    // of the axis, xn lands on the plot's right edge and the test below returns without drawing.
    const float xn = geometry.frequencyToX (
        juce::jlimit (GraphGeometry::kLowestHz, GraphGeometry::kHighestHz, sampleRate / 2.0));
    if (geometry.x0 + geometry.width - 1.0f <= xn)
        return;

    g.setColour (kAboveNyquist);
    g.fillRect (juce::Rectangle<float> (xn, geometry.y0, geometry.x0 + geometry.width - xn, geometry.height));
    g.setColour (Palette::grid);
    g.fillRect (juce::Rectangle<float> ((float) (int) xn, geometry.y0, 1.0f, geometry.height));
}

void drawFrequencyLabels (juce::Graphics& g, const GraphGeometry& geometry)
{
    g.setFont (makeFont (fonts().medium, kLabelHeight));
    g.setColour (kFrequencyLabel);
    // Measured from the covered bottom, not the plot's: the 12 px box ends 4 px above whatever
    // covers the graph there.
    const float y = geometry.y0 + geometry.height - geometry.bottomInset - 16.0f;
    for (const auto hz : kLabelledHz)
        g.drawText (GraphBackground::frequencyLabel (hz),
                    juce::Rectangle<float> (geometry.frequencyToX (hz) - 20.0f, y, 40.0f, 12.0f),
                    juce::Justification::centred, false);
}

void drawGainLabels (juce::Graphics& g, const GraphGeometry& geometry, const std::vector<float>& values,
                     float step)
{
    g.setFont (makeFont (fonts().semiBold, kLabelHeight));
    g.setColour (kGainLabel);
    for (const auto u : values)
    {
        const float y = geometry.gainToY (u);
        if (y < geometry.y0 + kLabelMargin)
            continue;
        if (y > geometry.y0 + geometry.height - kLabelMargin)
            break;

        g.drawText (GraphBackground::gainLabel (u, step),
                    juce::Rectangle<float> (geometry.x0 + kLabelMargin, y - 8.0f, 44.0f, 16.0f),
                    juce::Justification::centredLeft, false);
    }
}

void drawLevelScale (juce::Graphics& g, const GraphGeometry& geometry)
{
    g.setFont (makeFont (fonts().regular, kLevelLabelHeight));
    g.setColour (kLevelLabel);
    for (int level = 0; level >= -84; level -= 12)
    {
        // No test against the bottom here: the last level, -84 dB, sits (12 + 84) / 108 or about
        // 89 % of the way down.
        const float y = geometry.levelToY (level);
        if (y < geometry.y0 + kLabelMargin)
            continue;

        g.drawText (juce::String (level),
                    juce::Rectangle<float> (geometry.x0 + geometry.width - 34.0f, y - 7.0f, 28.0f, 14.0f),
                    juce::Justification::centredRight, false);
    }
}
} // namespace

float GraphBackground::gridStep (float range) noexcept
{
    // The finest step that fits wins. A range of 12 needs 24, 12 and 6 steps with the first three
    // candidates, then 12 / 3 = 4, so the grid is 3 dB. A range above 54 fits none of them and
    // takes the 6 below the loop.
    for (const float step : { 0.5f, 1.0f, 2.0f, 3.0f, 6.0f, 12.0f })
        if (range / step <= 4.5f)
            return step;
    return 6.0f;
}

juce::String GraphBackground::gainLabel (float value, float step)
{
    const juce::String sign = value > 0.0f ? "+" : "";
    // On a half-decibel grid the labels all carry one decimal, so zero reads "0.0" there and "0"
    // on coarser grids.
    if (step < 1.0f)
        return sign + juce::String (value, 1);
    return sign + juce::String (juce::roundToInt (value));
}

juce::String GraphBackground::frequencyLabel (double hz)
{
    if (hz < 1000.0)
        return juce::String (juce::roundToInt (hz));
    return juce::String (juce::roundToInt (hz / 1000.0)) + "k";
}

void GraphBackground::paint (juce::Graphics& g, const GraphGeometry& geometry, double sampleRate)
{
    g.fillAll (Palette::well);

    const juce::Rectangle<float> plot (geometry.x0, geometry.y0, geometry.width, geometry.height);
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, plot.getCentre(), kVignette,
                                             plot.getTopLeft(), true));
    g.fillRect (plot);

    const float step = gridStep (geometry.range);
    const auto values = gridValues (geometry, step);
    drawGainGrid (g, geometry, values);
    drawFrequencyGrid (g, geometry);
    // Drawn after the grids so that it dims their lines too, and before the labels so that they
    // keep their full strength.
    shadeAboveNyquist (g, geometry, sampleRate);
    drawFrequencyLabels (g, geometry);
    drawGainLabels (g, geometry, values, step);
    drawLevelScale (g, geometry);
}
} // namespace kelto::ui
