// The graph's column painter against JUCE's general path renderer: the same curves filled, shaded
// and stroked both ways over the same background, at the render scales the editor uses. A fill's
// pixels (those either renderer touched) agree as the standard pictures must: nearly all within 8
// levels, none far off. A line's antialiasing is the painter's own, so its pixels agree more
// loosely; a line in the wrong place or of the wrong width fails by far.
#include "ui/ColumnCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

using kelto::ui::ColumnCanvas;

namespace
{
// Sizes are in unscaled units; background() multiplies them by the render scale, so at scale 2 the
// image is 600 by 400 pixels. The 290-point curves run from x = 1 to x = 290 and so end inside the
// width.
constexpr int kWidth = 300, kHeight = 200;
constexpr float kX0 = 1.0f;

// The two sines add up to at most 72 either way, so y stays within 28 to 172. Levels such as 185
// and 200 therefore lie below the whole curve on screen.
std::vector<float> smoothCurve()
{
    std::vector<float> y;
    for (int i = 0; i < 290; ++i)
        y.push_back (100.0f + 60.0f * std::sin ((float) i * 0.03f) + 12.0f * std::sin ((float) i * 0.17f));
    return y;
}

// A spectrum's kind of curve: jumps of tens of pixels from one column to the next.
std::vector<float> jaggedCurve()
{
    // The fixed seed repeats the same jumps on each run, so a failure can be reproduced.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> jump (-35.0f, 35.0f);
    std::vector<float> y { 120.0f };
    // The limits keep the walk inside the 200-unit height and above the level of 200 that the fill
    // goes down to.
    for (int i = 1; i < 290; ++i)
        y.push_back (juce::jlimit (20.0f, 190.0f, y.back() + jump (random)));
    return y;
}

// Swings between 50 and 150 at another rate than smoothCurve(), so the two change places: at point
// 0 this one is at 50 and the smooth one at 100, at point 63 they are near 150 and 145.
std::vector<float> crossingCurve()
{
    std::vector<float> y;
    for (int i = 0; i < 290; ++i)
        y.push_back (100.0f - 50.0f * std::cos ((float) i * 0.05f));
    return y;
}

// Point i stands at kX0 + i, the spacing that the edges given to the canvas must share. The curve
// must not be empty, as y[0] is read unchecked.
juce::Path linePath (const std::vector<float>& y)
{
    juce::Path path;
    path.startNewSubPath (kX0, y[0]);
    for (size_t i = 1; i < y.size(); ++i)
        path.lineTo (kX0 + (float) i, y[i]);
    return path;
}

// Closes the curve into an area, either down or up to a level or, when other is given, along that
// second curve; level is then ignored.
juce::Path areaPath (const std::vector<float>& top, const std::vector<float>* other, float level)
{
    auto path = linePath (top);
    const float right = kX0 + (float) (top.size() - 1);
    if (other == nullptr)
    {
        path.lineTo (right, level);
        path.lineTo (kX0, level);
    }
    else
    {
        // The second curve is walked from right to left so that the outline goes round the area.
        // The test comes before the decrement, so the unsigned index handles 0 and stops without
        // wrapping. Where the curves cross, the lobes wind in opposite directions, and the path's
        // default non-zero rule fills both.
        for (size_t i = other->size(); i-- > 0;)
            path.lineTo (kX0 + (float) i, (*other)[i]);
    }
    path.closeSubPath();
    return path;
}

// The diagonal gradient gives translucent shapes differing colours to blend with, instead of one
// flat value.
juce::Image background (float scale)
{
    juce::Image image (juce::Image::RGB, juce::roundToInt (kWidth * scale), juce::roundToInt (kHeight * scale), true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0b0b0e), 0.0f, 0.0f, juce::Colour (0xff30343c),
                                             (float) image.getWidth(), (float) image.getHeight(), false));
    g.fillAll();
    return image;
}

// The counts overlap: a pixel that differs by 5 is in both within8 and within32.
struct Agreement
{
    int touched = 0, within8 = 0, within32 = 0, worst = 0;
};

// A pixel counts as touched when either picture changed it from the base. One that only a single
// renderer painted is thus counted with its full difference, while untouched background can't
// raise the share of agreeing pixels.
Agreement compare (const juce::Image& base, const juce::Image& expected, const juce::Image& actual)
{
    Agreement result;
    for (int y = 0; y < base.getHeight(); ++y)
        for (int x = 0; x < base.getWidth(); ++x)
        {
            const auto b = base.getPixelAt (x, y), e = expected.getPixelAt (x, y), a = actual.getPixelAt (x, y);
            if (b == e && b == a)
                continue;
            // The worst colour channel decides: differences of 3, 12 and 5 make 12, which misses
            // within8 but is inside within32.
            const int difference = std::max ({ std::abs (e.getRed() - a.getRed()), std::abs (e.getGreen() - a.getGreen()),
                                               std::abs (e.getBlue() - a.getBlue()) });
            ++result.touched;
            result.within8 += difference <= 8 ? 1 : 0;
            result.within32 += difference <= 32 ? 1 : 0;
            result.worst = std::max (result.worst, difference);
        }
    return result;
}

// The two callbacks must draw the same shape in unscaled coordinates, one through each renderer.
struct Case
{
    const char* name;
    bool line; // a stroke, where the column painter's antialiasing is its own
    std::function<void (juce::Graphics&)> withPaths;
    std::function<void (ColumnCanvas&)> withColumns;
};
} // namespace

TEST (ColumnCanvas, MatchesThePathRenderer)
{
    const auto smooth = smoothCurve(), jagged = jaggedCurve(), crossing = crossingCurve();
    const auto edge = [] (const std::vector<float>& y) { return ColumnCanvas::Edge::curve (y.data(), (int) y.size(), kX0); };
    const auto accent = juce::Colour (0x33ff8a3d), faint = juce::Colour (0x05ff8a3d);
    // The gradient ends at 180 but the jagged area reaches 200, so the fill also covers rows past
    // the last stop, where the end colour holds.
    const auto gradient = juce::ColourGradient::vertical (accent, 20.0f, faint, 180.0f);

    std::vector<Case> cases {
        { "a smooth curve filled down to a level", false,
          [&] (juce::Graphics& g) { g.setColour (juce::Colour (0x59ffffff)); g.fillPath (areaPath (smooth, nullptr, 185.0f)); },
          [&] (ColumnCanvas& c) { c.fill (edge (smooth), ColumnCanvas::Edge::line (185.0f), ColumnCanvas::Shade::solid (juce::Colour (0x59ffffff))); } },
        { "a jagged curve filled down with a vertical gradient", false,
          [&] (juce::Graphics& g) { g.setGradientFill (gradient); g.fillPath (areaPath (jagged, nullptr, 200.0f)); },
          [&] (ColumnCanvas& c) { c.fill (edge (jagged), ColumnCanvas::Edge::line (200.0f), ColumnCanvas::Shade::vertical (accent, 20.0f, faint, 180.0f)); } },
        { "the area between two crossing curves", false,
          [&] (juce::Graphics& g) { g.setColour (juce::Colour (0x383d8bff)); g.fillPath (areaPath (smooth, &crossing, 0.0f)); },
          [&] (ColumnCanvas& c) { c.fill (edge (smooth), edge (crossing), ColumnCanvas::Shade::solid (juce::Colour (0x383d8bff))); } },
        { "a level above the curve, filled up to it", false,
          [&] (juce::Graphics& g) { g.setColour (juce::Colour (0x66ffffff)); g.fillPath (areaPath (smooth, nullptr, 30.0f)); },
          [&] (ColumnCanvas& c) { c.fill (ColumnCanvas::Edge::line (30.0f), edge (smooth), ColumnCanvas::Shade::solid (juce::Colour (0x66ffffff))); } },
    };

    // These callbacks run after the loops that build them have ended, so they copy curve and
    // width. Only edge is captured by reference, as it lives until the test ends.
    std::vector<Case> strokes;
    for (const float width : { 1.0f, 1.2f, 1.5f })
        for (const auto* curve : { &smooth, &jagged })
            strokes.push_back ({ curve == &smooth ? "a stroke along a smooth curve" : "a stroke along a jagged curve", true,
                                 [curve, width] (juce::Graphics& g)
                                 {
                                     g.setColour (juce::Colour (0xe6ffd7b0));
                                     g.strokePath (linePath (*curve), juce::PathStrokeType (width, juce::PathStrokeType::mitered,
                                                                                              juce::PathStrokeType::butt));
                                 },
                                 [&edge, curve, width] (ColumnCanvas& c) { c.stroke (edge (*curve), width, juce::Colour (0xe6ffd7b0)); } });

    for (const float scale : { 1.0f, 2.0f })
        for (const std::vector<Case>* list : { &cases, &strokes })
            for (const auto& shape : *list)
            {
                SCOPED_TRACE (juce::String (shape.name) + " at scale " + juce::String (scale));
                const auto base = background (scale);
                // A plain juce::Image copy would share its pixels with base, and both renderers
                // would then draw into the picture they are compared against.
                auto expected = base.createCopy(), actual = base.createCopy();
                {
                    juce::Graphics g (expected);
                    // The path renderer gets the scale as a transform and the canvas through
                    // begin(), so the shapes themselves never mention it.
                    g.addTransform (juce::AffineTransform::scale (scale));
                    shape.withPaths (g);
                }
                {
                    // The inner block releases the pixel access before compare() reads the image.
                    juce::Image::BitmapData pixels (actual, juce::Image::BitmapData::readWrite);
                    ColumnCanvas canvas;
                    canvas.begin (pixels, scale);
                    shape.withColumns (canvas);
                }

                const auto agreement = compare (base, expected, actual);
                // Without this, a shape that drew nothing in both pictures would pass, since the
                // percentage checks hold for 0 of 0.
                ASSERT_GT (agreement.touched, 200);
                if (shape.line)
                {
                    // A line's edge pixels fade with their distance from it rather than by area,
                    // and its ends are round: most within 8 levels, nearly all within 32.
                    EXPECT_GE (agreement.within8 * 100, agreement.touched * 80) << agreement.within8 << " of " << agreement.touched;
                    EXPECT_GE (agreement.within32 * 100, agreement.touched * 93) << agreement.within32 << " of " << agreement.touched;
                }
                else
                {
                    // Multiplying both sides avoids integer division: of 1000 touched pixels, at
                    // least 970 must be within 8 levels.
                    EXPECT_GE (agreement.within8 * 100, agreement.touched * 97) << agreement.within8 << " of " << agreement.touched;
                    EXPECT_LE (agreement.worst, 48);
                }
            }
}

TEST (ColumnCanvas, KeepsInsideItsClip)
{
    const auto jagged = jaggedCurve();
    const auto base = background (2.0f);
    auto actual = base.createCopy();
    {
        juce::Image::BitmapData pixels (actual, juce::Image::BitmapData::readWrite);
        ColumnCanvas canvas;
        canvas.begin (pixels, 2.0f);
        // The clip is in unscaled units and is set after begin(). The curve and its fill extend
        // beyond it on both sides, so there is something to cut off.
        canvas.clipTo ({ 50, 40, 100, 80 });
        const auto curve = ColumnCanvas::Edge::curve (jagged.data(), (int) jagged.size(), kX0);
        canvas.fill (curve, ColumnCanvas::Edge::line (200.0f), ColumnCanvas::Shade::solid (juce::Colours::white));
        canvas.stroke (curve, 1.5f, juce::Colours::white);
    }

    // The clip at scale 2: x from 100 up to but not including 300, y from 80 up to but not
    // including 240.
    const juce::Rectangle<int> inside (100, 80, 200, 160);
    int changedInside = 0;
    for (int y = 0; y < base.getHeight(); ++y)
        for (int x = 0; x < base.getWidth(); ++x)
        {
            const bool changed = base.getPixelAt (x, y) != actual.getPixelAt (x, y);
            if (inside.contains (x, y))
                changedInside += changed ? 1 : 0;
            else
                ASSERT_FALSE (changed) << "at " << x << ", " << y;
        }
    // More than 8000 of the 32000 pixels must change, so a canvas that clips everything away fails
    // too.
    EXPECT_GT (changedInside, inside.getWidth() * inside.getHeight() / 4);
}

// Another instance's spectrum comes from shared memory: a curve may hold anything. Values no pixel
// can show draw nothing where they are and nothing outside the image, and leave the rest drawn.
TEST (ColumnCanvas, CurvesWithValuesNoPixelCanShow)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> curve (60, 100.0f);
    // NaN makes ordered comparisons false, so a plain range check can miss it. The last three are
    // finite but too large for a 32-bit int.
    const float wild[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1.0e30f, -1.0e30f, 3.0e9f };
    // The values land on points 10, 17, 24, 31, 38 and 45, each with ordinary neighbours on both
    // sides.
    for (size_t i = 0; i < std::size (wild); ++i)
        curve[10 + 7 * i] = wild[i];

    for (const float scale : { 1.0f, 2.0f })
    {
        const auto base = background (scale);
        auto actual = base.createCopy();
        {
            juce::Image::BitmapData pixels (actual, juce::Image::BitmapData::readWrite);
            ColumnCanvas canvas;
            canvas.begin (pixels, scale);
            const auto edge = ColumnCanvas::Edge::curve (curve.data(), (int) curve.size(), kX0);
            canvas.fill (edge, ColumnCanvas::Edge::line (150.0f), ColumnCanvas::Shade::solid (juce::Colours::white));
            canvas.stroke (edge, 1.5f, juce::Colours::white);
        }
        // Columns 2 to 8 hold only ordinary points: filled from the curve down to the level.
        const int x = juce::roundToInt (5.5f * scale);
        // At 125 the pixel lies between the curve at 100 and the level at 150, away from both
        // edges, so it must be pure white; 170 is below the level and must keep the background.
        EXPECT_EQ (actual.getPixelAt (x, juce::roundToInt (125.0f * scale)), juce::Colours::white);
        EXPECT_EQ (actual.getPixelAt (x, juce::roundToInt (170.0f * scale)), base.getPixelAt (x, juce::roundToInt (170.0f * scale)));
    }
}
