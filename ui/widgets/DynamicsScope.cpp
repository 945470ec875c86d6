/*
 * Keeps the last kHistory values in a ring buffer and draws them as a curve around a 0 dB middle
 * line, next to a level meter. push overwrites the oldest entry, and paint reads the buffer back
 * from oldest to newest through historyAt. One Plot, computed from the component's height, gives
 * meter and graph the same top, middle and bottom. The range sets the vertical scale of the graph,
 * not that of the meter.
 */
#include "DynamicsScope.h"

#include "FontSet.h"

#include <cmath>

namespace kelto::ui
{
namespace
{
constexpr float kPlotMargin = 6.0f;
constexpr float kMeterColumn = 14.0f;
constexpr float kMeterGap = 4.0f;
constexpr float kMeterLimitDb = 30.0f;
constexpr float kMinimumScaleDb = 6.0f;
constexpr float kRangeHeadroomDb = 2.0f;
constexpr float kDashLength = 3.0f;
constexpr float kDashPeriod = 6.0f;
constexpr float kReadoutWidth = 56.0f;
constexpr float kCorner = 5.0f;
constexpr float kEmptyLevelDb = -60.0f;
} // namespace

DynamicsScope::DynamicsScope() = default;

void DynamicsScope::push (float valueDb, float levelDb, float rangeDb)
{
    // Once the whole history holds the same value under the same level and range, another such
    // point scrolls nothing into view that is not there already.
    const bool same = valueDb == current && levelDb == level && rangeDb == range;
    // A changed value counts 0 and its 160th repeat reaches kHistory, the first push to skip the
    // repaint; by then the whole buffer holds that value and has been painted so.
    steadyPushes = same ? juce::jmin (steadyPushes + 1, kHistory) : 0;

    history[(size_t) writeIndex] = valueDb;
    level = levelDb;
    range = rangeDb;
    current = valueDb;
    writeIndex = (writeIndex + 1) % kHistory;
    if (steadyPushes < kHistory)
        repaint();
}

void DynamicsScope::reset()
{
    history.fill (0.0f);
    writeIndex = 0;
    // The meter clamps this level to -30 dB, which gives a bar of no height.
    level = kEmptyLevelDb;
    steadyPushes = 0;
    repaint();
}

float DynamicsScope::historyAt (int i) const noexcept
{
    // After a push writeIndex stands on the oldest entry. With writeIndex 5, point 0 is history[5]
    // and point 159 is history[4], the newest.
    return history[(size_t) ((writeIndex + i) % kHistory)];
}

juce::String DynamicsScope::readoutText (float currentDb)
{
    // 0.04 is printed as 0.0 and so gets no plus; negative values bring their own sign.
    return (currentDb > 0.05f ? "+" : "") + juce::String (currentDb, 1) + " dB";
}

float DynamicsScope::scaleDb() const noexcept
{
    // A range of -12 gives 14 dB, so its dashed line stays clear of the edge; a range of 3 gives
    // the minimum of 6.
    return juce::jmax (kMinimumScaleDb, std::abs (range) + kRangeHeadroomDb);
}

DynamicsScope::Plot DynamicsScope::plot() const noexcept
{
    // A height of 92 gives a plot from 6 to 86 with its middle at 46. Below 12 pixels the plot
    // height is 0, never negative.
    const auto e = juce::jmax (0.0f, (float) getHeight() - 2.0f * kPlotMargin);
    return { kPlotMargin, e, kPlotMargin + e / 2.0f, kPlotMargin + e };
}

//==============================================================================
void DynamicsScope::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (Palette::well);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, kCorner);

    const auto p = plot();
    // Meter and gap shrink first to what fits, so a narrow component ends with a graph width of 0.
    // At 200 pixels the graph runs from 20 to 198.
    const auto meterWidth = juce::jmin (w, kMeterColumn);
    const auto gap = juce::jmin (w - meterWidth, kMeterGap);
    const auto x0 = meterWidth + gap + 2.0f;
    const auto graphWidth = juce::jmax (0.0f, w - meterWidth - gap - 4.0f);

    paintMeter (g, p, meterWidth);
    paintGraph (g, p, x0, graphWidth);

    const auto readoutWidth = juce::jmin (graphWidth, kReadoutWidth);
    g.setColour (Palette::text);
    g.setFont (makeFont (fonts().semiBold, 12.5f));
    g.drawText (readoutText (current),
                juce::Rectangle<float> (x0 + graphWidth - readoutWidth, kPlotMargin, readoutWidth,
                                        juce::jmin (p.height, 12.0f)),
                juce::Justification::centredRight, false);

    g.setColour (Palette::hairline);
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, kCorner, 1.0f);
}

void DynamicsScope::paintMeter (juce::Graphics& g, const Plot& p, float meterWidth) const
{
    const auto barWidth = juce::jmax (0.0f, meterWidth - 8.0f);
    g.setColour (Palette::track);
    g.fillRoundedRectangle (4.0f, p.top, barWidth, p.height, 2.0f);

    const auto m = juce::jlimit (-kMeterLimitDb, kMeterLimitDb, level);
    // 0 dB is half way up and the bar grows from the bottom: in a plot from 6 to 86, a level of
    // +15 puts its top at 26.
    const auto top = juce::jmin (p.bottom, p.mid - (m / kMeterLimitDb) * p.height / 2.0f);
    g.setColour (m > 0.0f ? accentColour : Palette::textFaint);
    g.fillRoundedRectangle (4.0f, top, barWidth, juce::jmax (0.0f, p.bottom - top), 2.0f);

    g.setColour (Palette::text.withAlpha ((juce::uint8) 0xb2));
    g.fillRect (2.0f, p.mid - 0.5f, barWidth + 4.0f, 1.0f);
}

void DynamicsScope::paintGraph (juce::Graphics& g, const Plot& p, float x0, float graphWidth) const
{
    const auto x1 = x0 + graphWidth;
    const auto scale = scaleDb();
    // Values beyond the scale are held at the plot's edge; scaleDb is at least 6, so the division
    // is sound.
    const auto yFor = [&] (float db) { return p.mid - juce::jlimit (-1.0f, 1.0f, db / scale) * p.height / 2.0f; };

    if (graphWidth > 0.0f)
    {
        g.setColour (Palette::grid);
        g.fillRect (x0, std::floor (p.mid), graphWidth, 1.0f);
    }

    // A range this close to 0 would put the dashes on the middle line.
    if (std::abs (range) > 0.1f)
    {
        const auto y = std::trunc (yFor (range));
        g.setColour (accentColour.withAlpha ((juce::uint8) 0x59));

        for (auto x = x0; x < x1; x += kDashPeriod)
            g.fillRect (x, y, kDashLength, 1.0f);
    }

    juce::Path line, area;
    // The area starts and ends on the 0 dB line, so the fill lies between that line and the curve,
    // above or below it.
    area.startNewSubPath (x0, p.mid);

    for (int i = 0; i < kHistory; ++i)
    {
        const juce::Point<float> point (x0 + (float) i * graphWidth / (float) (kHistory - 1), yFor (historyAt (i)));
        area.lineTo (point);

        if (i == 0)
            line.startNewSubPath (point);
        else
            line.lineTo (point);
    }

    area.lineTo (x1, p.mid);
    area.closeSubPath();

    g.setColour (accentColour.withAlpha ((juce::uint8) 0x40));
    g.fillPath (area);
    g.setColour (accentColour.withAlpha ((juce::uint8) 0xf2));
    g.strokePath (line, juce::PathStrokeType (1.4f));
}
} // namespace kelto::ui
