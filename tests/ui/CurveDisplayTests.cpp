// The graph's drawing rules: the mappings and node positions against hand-computed values at the
// editor's design size, 16 points on a plot narrower than 17 px, curves that stop at Nyquist over a
// shaded band at 44.1 kHz, the auto range settling where its rule says, a disabled band drawn
// faintly and left out of the total, and a node that shows the gain without the gain scale.
#include "CurveTestSupport.h"

#include "dsp/FilterDesign.h"
#include "ui/GraphGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kelto;
using kelto::ui::CurveDisplay;

namespace
{
// The plot lies 1 px inside these bounds, and the top inset is the part of it that is covered.
constexpr float kWidth = 1172.0f, kHeight = 620.0f, kTopInset = 198.0f;

/** A graph on its own, at the editor's size and insets, over an unlinked processor. */
struct LoneGraph
{
    explicit LoneGraph (float width = kWidth, float height = kHeight)
    {
        graph.setSize ((int) width, (int) height);
        // The inset moves the 0 dB line and the gain scale, so the expected y values below depend
        // on it.
        graph.setInsets (kTopInset, 0.0f);
    }

    /** Paints once at scale 1 after the outside changes, as the editor has the graph refresh. */
    juce::Image picture()
    {
        graph.refresh();
        return zarvo::test::snapshot (graph);
    }

    // Each member refers to the one before it, so this order also makes the graph the first to be
    // destroyed.
    std::unique_ptr<KeltoProcessor> processor = zarvo::test::makeUnlinkedProcessor();
    view::EqView view { *processor };
    CurveDisplay graph { view };
};

// The largest channel, so that a saturated colour counts as bright whatever its hue.
int brightness (juce::Colour c)
{
    return std::max ({ (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue() });
}
} // namespace

// Frequency is logarithmic over 10 Hz to 30 kHz: 100 Hz lies at 1 + 1170 * ln 10 / ln 3000 =
// 337.485. Gain runs down from 213 by U over twice the range: +6 dB gives 213 + 6 / 24 * 439.04 =
// 322.76. Levels span +12 to -96 over the full height: 0 dB gives 1 + 618 * 12 / 108 = 69.667.
TEST (CurveDisplay, MappingsMatchHandComputedValues)
{
    LoneGraph lone;
    auto& g = lone.graph;
    // The gain rows are worked out for this range, so a different one would make them meaningless.
    ASSERT_FLOAT_EQ (g.getDisplayRange(), 12.0f) << "the range starts at 12 dB";

    // Plot (1, 1, 1170, 618); U = (618 - 198 - 28) * 1.12 = 439.04.
    const struct
    {
        const char* what;
        float actual, expected;
    } cases[] = {
        { "frequencyToX(5 Hz) clamps to 10 Hz", g.frequencyToX (5.0), 1.0f },
        { "frequencyToX(10 Hz)", g.frequencyToX (10.0), 1.0f },
        { "frequencyToX(100 Hz)", g.frequencyToX (100.0), 337.48525f },
        { "frequencyToX(1 kHz)", g.frequencyToX (1000.0), 673.97049f },
        { "frequencyToX(10 kHz)", g.frequencyToX (10000.0), 1010.45574f },
        { "frequencyToX(40 kHz) clamps to 30 kHz", g.frequencyToX (40000.0), 1171.0f },
        { "xToFrequency(586)", (float) g.xToFrequency (586.0f), 547.72256f },
        { "xToFrequency left of the plot", (float) g.xToFrequency (-50.0f), 10.0f },
        { "xToFrequency right of the plot", (float) g.xToFrequency (2000.0f), 30000.0f },
        { "gainToY(+12): 14 px below the covered top", g.gainToY (12.0), 213.0f },
        { "gainToY(+6)", g.gainToY (6.0), 322.76f },
        { "gainToY(0): half of U further down", g.gainToY (0.0), 432.52f },
        { "gainToY(-12): beyond the bottom", g.gainToY (-12.0), 652.04f },
        { "yToGain(322.76)", (float) g.yToGain (322.76f), 6.0f },
        { "levelToY(+20) holds at the top", g.levelToY (20.0), 1.0f },
        { "levelToY(0)", g.levelToY (0.0), 69.666667f },
        { "levelToY(-96) at the bottom", g.levelToY (-96.0), 619.0f },
        { "levelToY(-200) stops 1.2 H below the top", g.levelToY (-200.0), 742.6f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.actual, c.expected, 1.0e-3f) << c.what;
}

// The y of a node is held 10 px inside the plot, between 11 and 609, but its x may lie on the
// edge, as for the Notch at 10 Hz. Types without gain ignore the gain they are given.
TEST (CurveDisplay, NodesSitOnTheirFrequencyAndGainInsideThePlot)
{
    LoneGraph lone;
    const struct
    {
        const char* what;
        int type;
        double frequency, gain;
        float x, y;
    } cases[] = {
        { "Bell +6 dB at 1 kHz", 0, 1000.0, 6.0, 673.97049f, 322.76f },
        { "Low Cut at 100 Hz: no gain, on the 0 dB line", 3, 100.0, 6.0, 337.48525f, 432.52f },
        { "High Shelf -12 dB at 10 kHz", 2, 10000.0, -12.0, 1010.45574f, 609.0f }, // 652.04 held 10 px in
        { "Bell +30 dB: held 10 px below the top", 0, 1000.0, 30.0, 673.97049f, 11.0f },
        { "Notch at 10 Hz", 5, 10.0, -20.0, 1.0f, 432.52f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const int band = lone.processor->addBand (c.type, c.frequency, c.gain, 1.0);
        // Refreshes the graph so that it knows the new band. The range is not settled anywhere in
        // this test, because the y values assume the 12 dB it starts with.
        lone.picture();
        const auto node = lone.graph.nodePosition (band);
        EXPECT_NEAR (node.x, c.x, 1.0e-3f);
        EXPECT_NEAR (node.y, c.y, 1.0e-3f);
        lone.processor->removeBand (band);
    }
}

TEST (CurveDisplay, PlotNarrowerThanSeventeenPixelsStillEvaluatesSixteenPoints)
{
    LoneGraph lone (10.0f, 100.0f); // plot 8 px wide
    // The constructor's 198 px inset would be larger than this graph's height of 100.
    lone.graph.setInsets (0.0f, 0.0f);
    lone.processor->addBand (0, 1000.0, 6.0, 1.0);
    lone.picture();

    const auto& curves = lone.graph.getCurves();
    ASSERT_EQ (curves.size(), 16);
    // The reference is designed at 48 kHz, the rate the graph must use here, as prepareToPlay is
    // not called.
    const auto cascade = dsp::designBandFilter ({ dsp::FilterType::bell, 1000.0, 6.0, 1.0, 3 }, 48000.0);
    for (int i = 0; i < 16; ++i)
    {
        // One point per pixel covers the 8 px, so point 4 is at 10 * sqrt(3000) = 547.7 Hz. Points
        // 8 to 15 all stay at 30 kHz, where the response is taken at 24 kHz, the Nyquist
        // frequency.
        const double expectedHz = 10.0 * std::pow (3000.0, std::min (1.0, i / 8.0));
        EXPECT_NEAR (curves.frequency (i), expectedHz, expectedHz * 1.0e-9) << "point " << i;
        EXPECT_NEAR (curves.total()[(size_t) i], dsp::responseDb (cascade, std::min (expectedHz, 24000.0), 48000.0), 1.0e-4)
            << "point " << i;
    }
}

TEST (CurveDisplay, At44kHzCurvesStopAtNyquistAndTheBandAboveIsShaded)
{
    // Draws the same band at a given sample rate, so that the two pictures differ only by what the
    // rate changes.
    const auto render = [] (double sampleRate, std::vector<float>* total)
    {
        LoneGraph lone;
        lone.processor->prepareToPlay (sampleRate, 512);
        // A fixed range keeps the scale of both pictures equal; settleRange below brings the graph
        // to it before the painting.
        zarvo::test::setPlainValue (*lone.processor, "db_range", 3.0f); // 30 dB
        lone.processor->addBand (2, 8000.0, 12.0, 0.7);
        lone.graph.settleRange();
        const auto image = lone.picture();
        if (total != nullptr)
            *total = lone.graph.getCurves().total();
        return image;
    };

    std::vector<float> total;
    const auto at44 = render (44100.0, &total);
    const auto at96 = render (96000.0, nullptr);

    // Points above 22.05 kHz are evaluated at Nyquist.
    const auto cascade = dsp::designBandFilter ({ dsp::FilterType::highShelf, 8000.0, 12.0, 0.7, 3 }, 44100.0);
    const double atNyquist = dsp::responseDb (cascade, 22050.0, 44100.0);
    // Used only for its point frequencies and geometry, which match those in render because the
    // size is the same.
    LoneGraph lone;
    int above = 0;
    for (int i = 0; i < (int) total.size(); ++i)
    {
        if (lone.graph.getCurves().frequency (i) <= 22050.0)
            continue;
        EXPECT_NEAR (total[(size_t) i], atNyquist, 1.0e-4) << "point " << i;
        ++above;
    }
    // Keeps the loop from passing without having checked anything: 22.05 to 30 kHz takes up about
    // 45 px of the plot.
    EXPECT_GT (above, 40);

    // Right of Nyquist (x = 1125.9) the curve is not drawn, and the background is 40 % darker.
    const int curveY = juce::roundToInt (lone.graph.getGeometry().y0 + kTopInset + 14.0f + 18.0f / 60.0f * 439.04f);
    // Starts 3 px right of the Nyquist edge, so that its softened pixels do not count.
    for (int x = 1129; x <= 1136; ++x)
    {
        int brightest44 = 0, brightest96 = 0;
        // Looks at a few rows around the expected height, as the shelf need not be at exactly 12
        // dB here.
        for (int y = curveY - 6; y <= curveY + 6; ++y)
        {
            brightest44 = std::max (brightest44, brightness (at44.getPixelAt (x, y)));
            brightest96 = std::max (brightest96, brightness (at96.getPixelAt (x, y)));
        }
        EXPECT_LT (brightest44, 60) << "x " << x << ": no curve above Nyquist";
        EXPECT_GT (brightest96, 200) << "x " << x << ": the curve at 96 kHz";

        // Row 150 is far above the curve, so only the background is compared.
        const auto shaded = at44.getPixelAt (x, 150), plain = at96.getPixelAt (x, 150);
        EXPECT_NEAR (shaded.getBlue(), plain.getBlue() * 0.6, 1.0) << "x " << x;
    }
}

// The rule is 1.25 times the largest gain plus 0.75, and at least 3 dB. Without bands it would
// give 0.75, so the floor applies; Make Room's 8 dB give 10.75.
TEST (CurveDisplay, AutoRangeSettlesOnItsRule)
{
    const struct
    {
        const char* what;
        // 0 means that no band is added at all.
        double bellGain;
        float gainScalePercent;
        bool makeRoom;
        float expected;
    } cases[] = {
        { "no bands, Make Room off: the 3 dB floor", 0.0, 100.0f, false, 3.0f },
        { "one +12 dB Bell at 100 %: 1.25 * 12 + 0.75", 12.0, 100.0f, false, 15.75f },
        { "the same Bell at 50 %: 1.25 * 6 + 0.75", 12.0, 50.0f, false, 8.25f },
        { "a -12 dB Bell: cuts count as their size", -12.0, 100.0f, false, 15.75f },
        { "no bands, Make Room at its 8 dB depth", 0.0, 100.0f, true, 10.75f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LoneGraph lone;
        if (c.bellGain != 0.0)
            lone.processor->addBand (0, 1000.0, c.bellGain, 1.0);
        zarvo::test::setPlainValue (*lone.processor, "gain_scale", c.gainScalePercent);
        zarvo::test::setPlainValue (*lone.processor, "mr_on", c.makeRoom ? 1.0f : 0.0f);

        float previous = lone.graph.getDisplayRange();
        for (int tick = 0; tick < 60; ++tick)
        {
            lone.graph.timerCallback();
            const float now = lone.graph.getDisplayRange();
            // The distance to the goal may not grow on any tick, which rules out overshoot and
            // swinging.
            EXPECT_LE (std::abs (now - c.expected), std::abs (previous - c.expected)) << "tick " << tick;
            previous = now;
        }
        // Easing alone would stay a little off, so the range has to land on the goal within the 60
        // ticks.
        EXPECT_FLOAT_EQ (lone.graph.getDisplayRange(), c.expected);
    }
}

TEST (CurveDisplay, DisabledBandIsDrawnFaintlyAndLeftOutOfTheTotal)
{
    // Paints with or without the band, and copies the curves out because the graph ends with the
    // lambda.
    const auto render = [] (bool withBand, bool on, std::vector<float>* total, std::vector<float>* curve)
    {
        LoneGraph lone;
        zarvo::test::setPlainValue (*lone.processor, "db_range", 2.0f); // 12 dB
        if (withBand)
        {
            const int band = lone.processor->addBand (0, 1000.0, 9.0, 0.5);
            zarvo::test::setPlainValue (*lone.processor, bandParameterId (band, "on"), on ? 1.0f : 0.0f);
        }
        lone.graph.settleRange();
        const auto image = lone.picture();
        if (total != nullptr)
            *total = lone.graph.getCurves().total();
        // The band is the first in a new processor, hence index 0.
        if (curve != nullptr)
            *curve = lone.graph.getCurves().bandCurve (0);
        return image;
    };

    std::vector<float> total, curve;
    const auto off = render (true, false, &total, &curve);
    const auto none = render (false, false, nullptr, nullptr);

    // Exactly 0 rather than nearly: a disabled band must not be added at all.
    EXPECT_TRUE (std::all_of (total.begin(), total.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_NEAR (*std::max_element (curve.begin(), curve.end()), 9.0f, 0.05f) << "its own curve is still there";

    // Inside the band's fill, halfway up at 1.4 kHz: the fill is the band colour at 0.07 * 0.35.
    LoneGraph lone;
    zarvo::test::setPlainValue (*lone.processor, "db_range", 2.0f);
    lone.graph.settleRange();
    const int x = juce::roundToInt (lone.graph.frequencyToX (1400.0));
    // 2.5 dB is well below the band's curve at 1.4 kHz, so the pixel shows the fill and not the
    // line.
    const int y = juce::roundToInt (lone.graph.gainToY (2.5));
    const auto orange = ui::Palette::bandColour (0);
    const auto below = none.getPixelAt (x, y), faint = off.getPixelAt (x, y);
    // About 0.0245: a channel that differs by 200 from the background moves by only 4.9, hence the
    // tight tolerance of 1.5.
    const float share = 0.07f * 0.35f;
    EXPECT_NEAR (faint.getRed(), below.getRed() + share * (orange.getRed() - below.getRed()), 1.5);
    EXPECT_NEAR (faint.getGreen(), below.getGreen() + share * (orange.getGreen() - below.getGreen()), 1.5);
}

// The node stands for the band's own gain setting, so it must stay at 12 dB while the scale halves
// the curve.
TEST (CurveDisplay, NodeShowsTheGainWhileTheCurveFollowsTheGainScale)
{
    LoneGraph lone;
    const int band = lone.processor->addBand (0, 1000.0, 12.0, 1.0);
    zarvo::test::setPlainValue (*lone.processor, "gain_scale", 50.0f);
    lone.picture();

    const auto& total = lone.graph.getCurves().total();
    // 12 dB at 50 % is 6 dB, read from the highest point of the total.
    EXPECT_NEAR (*std::max_element (total.begin(), total.end()), 6.0f, 0.01f);
    EXPECT_FLOAT_EQ (lone.graph.nodePosition (band).y, lone.graph.gainToY (12.0));
}
