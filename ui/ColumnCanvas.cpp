#include "ColumnCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace kelto::ui
{
namespace
{
// Interiors up to this many rows are blended in their column; taller ones wait for the row pass,
// which blends whole runs of a row at once.
constexpr int kColumnInteriorRows = 6;

// The segments a line's pixel column can be near: one per column, and its neighbours for a line
// up to 3 pixels wide at the render scale.
constexpr int kStrokeSegments = 5;

// Below this slope around a column, a line's pixels there are all nearest the column's own segment.
constexpr float kShallowSlope = 0.5f;

// The area of a line's integral over clamp (u, 0, 1): 0 below 0, u²/2 up to 1, then u - 1/2.
float clampedIntegral (float u) noexcept
{
    if (u <= 0.0f)
        return 0.0f;
    return u >= 1.0f ? u - 0.5f : 0.5f * u * u;
}

/** The part of pixel row `row` (one pixel wide) lying below an edge that runs straight from
    `left` to `right` across it: the exact area, as a filled path's coverage. */
float coverageBelow (float left, float right, int row) noexcept
{
    const float u0 = (float) (row + 1) - left;
    const float u1 = (float) (row + 1) - right;
    const float du = u0 - u1;
    if (std::abs (du) < 1.0e-4f)
        return juce::jlimit (0.0f, 1.0f, 0.5f * (u0 + u1));
    return (clampedIntegral (u0) - clampedIntegral (u1)) / du;
}

int coverageLevel (float coverage) noexcept
{
    if (!(coverage > 0.0f)) // also NaN, from a curve that holds one
        return 0;
    return coverage >= 1.0f ? 255 : (int) (coverage * 256.0f);
}

/** A pixel row or column from a position, rounded down or up and held inside [low, high]: a
    position far outside, or not a number, never reaches the conversion to int. */
int pixelIndex (float position, bool roundUp, int low, int high) noexcept
{
    if (!(position > (float) low))
        return low;
    if (!(position < (float) high))
        return high;
    return (int) (roundUp ? std::ceil (position) : std::floor (position));
}
} // namespace

float ColumnCanvas::Edge::at (float x) const noexcept
{
    if (isLine())
        return level;

    const float t = juce::jlimit (0.0f, (float) (count - 1), x - x0);
    const int i = std::min ((int) t, count - 2);
    const float fraction = t - (float) i;
    return y[i] + (y[i + 1] - y[i]) * fraction;
}

void ColumnCanvas::begin (juce::Image::BitmapData& target, float newScale, juce::Range<int> rows)
{
    jassert (target.pixelFormat == juce::Image::RGB && target.pixelStride == 3);
    data = target.data;
    lineStride = target.lineStride;
    width = target.width;
    height = target.height;
    scale = newScale;
    rowsDrawn = rows.getIntersectionWith ({ 0, height });
    clipLeft = 0;
    clipRight = width;
    clipTop = rowsDrawn.getStart();
    clipBottom = rowsDrawn.getEnd();
    rowColours.resize ((size_t) height);
    interiors.resize ((size_t) width);
    active.resize ((size_t) width);
    startNext.resize ((size_t) width);
    endNext.resize ((size_t) width);
    startHead.resize ((size_t) height + 1, -1);
    endHead.resize ((size_t) height + 1, -1);
}

void ColumnCanvas::clipTo (juce::Rectangle<int> area)
{
    const auto pixels = area.toFloat() * scale;
    clipLeft = juce::jlimit (0, width, (int) std::floor (pixels.getX() + 0.5f));
    clipRight = juce::jlimit (clipLeft, width, (int) std::floor (pixels.getRight() + 0.5f));
    clipTop = juce::jlimit (rowsDrawn.getStart(), rowsDrawn.getEnd(), (int) std::floor (pixels.getY() + 0.5f));
    clipBottom = juce::jlimit (clipTop, rowsDrawn.getEnd(), (int) std::floor (pixels.getBottom() + 0.5f));
}

float* ColumnCanvas::curveBuffer (int count, int which)
{
    auto& points = curvePoints[(size_t) juce::jlimit (0, 1, which)];
    if (points.size() < (size_t) count)
        points.resize ((size_t) count);
    return points.data();
}

//==============================================================================
void ColumnCanvas::fill (const Edge& a, const Edge& b, const Shade& shade)
{
    if (data == nullptr)
        return;
    prepareShade (shade);
    paintColumns (a, b);
}

// A line's pixel takes its coverage from its centre's distance to the nearest segment, falling
// off over one pixel at the line's edge: exact across a level line, within a few levels of a
// filled outline's area at any slope, and joints come out whole, no pixel blended twice.
void ColumnCanvas::stroke (const Edge& curve, float lineWidth, juce::Colour colour)
{
    if (data == nullptr || curve.isLine() || curve.count < 2)
        return;
    prepareShade (Shade::solid (colour));

    const float reach = 0.5f * lineWidth * scale + 0.5f; // the distance at which coverage ends
    const int last = curve.count - 1;
    const auto point = [&] (int i) { return juce::Point<float> ((curve.x0 + (float) i) * scale, curve.y[i] * scale); };

    const int first = std::max (clipLeft, (int) std::floor (point (0).x - reach + 0.5f));
    const int end = std::min (clipRight, (int) std::ceil (point (last).x + reach - 0.5f));
    for (int column = first; column < end; ++column)
    {
        const float centreX = (float) column + 0.5f;
        const int from = juce::jlimit (0, last - 1, (int) std::floor ((centreX - reach) / scale - curve.x0));
        const int to = juce::jlimit (0, last - 1, (int) std::floor ((centreX + reach) / scale - curve.x0));

        float low = point (from).y, high = low;
        for (int i = from + 1; i <= to + 1; ++i)
        {
            low = std::min (low, point (i).y);
            high = std::max (high, point (i).y);
        }
        if (high - low <= (float) (to - from + 1) * scale * kShallowSlope)
        {
            paintShallowLineColumn (column, curve, reach);
            continue;
        }

        const int top = pixelIndex (low - reach + 0.5f, false, clipTop, clipBottom);
        const int bottom = pixelIndex (high + reach - 0.5f, true, clipTop, clipBottom);

        struct Near
        {
            juce::Point<float> start, along;
            float inverseLength2;
        } near[kStrokeSegments];
        int count = 0;
        for (int i = from; i <= to && count < kStrokeSegments; ++i)
        {
            const auto start = point (i), along = point (i + 1) - start;
            near[count++] = { start, along, 1.0f / along.getDotProduct (along) };
        }

        for (int row = top; row < bottom; ++row)
        {
            const juce::Point<float> centre (centreX, (float) row + 0.5f);
            float nearest = reach * reach;
            for (int k = 0; k < count; ++k)
            {
                const auto offset = centre - near[k].start;
                const float t = juce::jlimit (0.0f, 1.0f, offset.getDotProduct (near[k].along) * near[k].inverseLength2);
                const auto away = offset - near[k].along * t;
                nearest = std::min (nearest, away.getDotProduct (away));
            }
            if (nearest < reach * reach)
                blendEdgePixel (column, row, reach - std::sqrt (nearest));
        }
    }
}

// Where the line is shallow all around the column, the nearest segment to each of its pixels is
// the one through the column's centre: the distance is the vertical one times the cosine of the
// slope, with no search.
void ColumnCanvas::paintShallowLineColumn (int column, const Edge& curve, float reach)
{
    const float centreX = ((float) column + 0.5f) / scale;
    const int last = curve.count - 1;
    const int i = juce::jlimit (0, last - 1, (int) std::floor (centreX - curve.x0));
    const float slope = curve.y[i + 1] - curve.y[i]; // pixels down per pixel across, at any scale
    const float lineY = curve.at (centreX) * scale;
    const float cosine = 1.0f / std::sqrt (1.0f + slope * slope);
    const float rows = reach / cosine;

    const int top = pixelIndex (lineY - rows + 0.5f, false, clipTop, clipBottom);
    const int bottom = pixelIndex (lineY + rows - 0.5f, true, clipTop, clipBottom);
    for (int row = top; row < bottom; ++row)
    {
        const float coverage = reach - std::abs ((float) row + 0.5f - lineY) * cosine;
        if (coverage > 0.0f)
            blendEdgePixel (column, row, coverage);
    }
}

void ColumnCanvas::prepareShade (const Shade& shade)
{
    if (shade.isSolid())
    {
        std::fill (rowColours.begin() + clipTop, rowColours.begin() + clipBottom, shade.top.getPixelARGB());
        return;
    }

    // As JUCE's vertical gradient: premultiplied ends, tweened, looked up by the row's top.
    const auto top = shade.top.getPixelARGB();
    const auto bottom = shade.bottom.getPixelARGB();
    const float topRow = shade.topY * scale, bottomRow = shade.bottomY * scale;
    for (int row = clipTop; row < clipBottom; ++row)
    {
        const float t = juce::jlimit (0.0f, 1.0f, ((float) row - topRow) / (bottomRow - topRow));
        auto colour = top;
        colour.tween (bottom, (juce::uint32) std::min (255.0f, t * 256.0f));
        rowColours[(size_t) row] = colour;
    }
}

void ColumnCanvas::paintColumns (const Edge& a, const Edge& b)
{
    float left = -1.0e9f, right = 1.0e9f;
    for (const auto* edge : { &a, &b })
    {
        if (edge->isLine())
            continue;
        if (edge->count < 2)
            return;
        left = std::max (left, edge->x0);
        right = std::min (right, edge->x0 + (float) (edge->count - 1));
    }

    // Columns whose centre lies on the shape.
    const int first = std::max (clipLeft, (int) std::ceil (left * scale - 0.5f));
    const int end = std::min (clipRight, (int) std::floor (right * scale - 0.5f) + 1);
    if (first >= end)
        return;

    interiorTop = clipBottom;
    interiorBottom = clipTop;
    for (int column = first; column < end; ++column)
    {
        const float xLeft = juce::jlimit (left, right, (float) column / scale);
        const float xRight = juce::jlimit (left, right, (float) (column + 1) / scale);
        float aLeft = a.at (xLeft) * scale, aRight = a.at (xRight) * scale;
        float bLeft = b.at (xLeft) * scale, bRight = b.at (xRight) * scale;
        if (aLeft + aRight > bLeft + bRight)
        {
            std::swap (aLeft, bLeft);
            std::swap (aRight, bRight);
        }
        paintColumn (column, aLeft, aRight, bLeft, bRight);
    }
    blendInteriorRows (first, end);
}

void ColumnCanvas::paintColumn (int column, float aLeft, float aRight, float bLeft, float bRight)
{
    const auto rowAt = [this] (float y, bool up) { return pixelIndex (y, up, clipTop, clipBottom); };

    const int top = rowAt (std::min (aLeft, aRight), false);
    const int innerTop = rowAt (std::max (aLeft, aRight), true);
    const int innerBottom = rowAt (std::min (bLeft, bRight), false);
    const int bottom = rowAt (std::max (bLeft, bRight), true);

    auto& interior = interiors[(size_t) column];
    interior = {};

    if (innerTop >= innerBottom)
    {
        for (int row = top; row < bottom; ++row)
            blendEdgePixel (column, row, coverageBelow (aLeft, aRight, row) - coverageBelow (bLeft, bRight, row));
        return;
    }

    for (int row = top; row < innerTop; ++row)
        blendEdgePixel (column, row, coverageBelow (aLeft, aRight, row));

    if (innerBottom - innerTop <= kColumnInteriorRows)
    {
        for (int row = innerTop; row < innerBottom; ++row)
            blendEdgePixel (column, row, 1.0f);
    }
    else
    {
        interior = { innerTop, innerBottom };
        interiorTop = std::min (interiorTop, innerTop);
        interiorBottom = std::max (interiorBottom, innerBottom);
    }

    for (int row = innerBottom; row < bottom; ++row)
        blendEdgePixel (column, row, 1.0f - coverageBelow (bLeft, bRight, row));
}

void ColumnCanvas::blendEdgePixel (int column, int row, float coverage)
{
    const int level = coverageLevel (coverage);
    if (level <= 0)
        return;

    auto* pixel = reinterpret_cast<juce::PixelRGB*> (data + row * lineStride + column * 3);
    if (level >= 255)
        pixel->blend (rowColours[(size_t) row]);
    else
        pixel->blend (rowColours[(size_t) row], (juce::uint32) level);
}

// Row by row from the top of the highest interior: a column's interior switches on at its top row
// and off at its bottom row, so each row costs its switches and a search for its runs.
void ColumnCanvas::blendInteriorRows (int firstColumn, int endColumn)
{
    if (interiorTop >= interiorBottom)
        return;

    for (int column = firstColumn; column < endColumn; ++column)
    {
        const auto& span = interiors[(size_t) column];
        if (span.top >= span.bottom)
            continue;
        startNext[(size_t) column] = std::exchange (startHead[(size_t) span.top], column);
        endNext[(size_t) column] = std::exchange (endHead[(size_t) span.bottom], column);
    }

    std::fill (active.begin() + firstColumn, active.begin() + endColumn, juce::uint8 { 0 });
    const auto* inside = active.data();
    for (int row = interiorTop; row <= interiorBottom; ++row)
    {
        for (int column = std::exchange (startHead[(size_t) row], -1); column >= 0; column = startNext[(size_t) column])
            active[(size_t) column] = 1;
        for (int column = std::exchange (endHead[(size_t) row], -1); column >= 0; column = endNext[(size_t) column])
            active[(size_t) column] = 0;
        if (row == interiorBottom)
            break;

        auto* line = data + row * lineStride;
        const auto colour = rowColours[(size_t) row];
        int column = firstColumn;
        while (column < endColumn)
        {
            const auto* start = static_cast<const juce::uint8*> (std::memchr (inside + column, 1, (size_t) (endColumn - column)));
            if (start == nullptr)
                break;
            const int runStart = (int) (start - inside);
            const auto* stop = static_cast<const juce::uint8*> (std::memchr (start, 0, (size_t) (endColumn - runStart)));
            column = stop == nullptr ? endColumn : (int) (stop - inside);
            blendRun (line, runStart, column, colour);
        }
    }
}

// PixelRGB::blend (PixelARGB) byte by byte: each channel becomes the colour's premultiplied channel
// plus (channel × (256 − alpha)) >> 8. Done over a 48-byte pattern of the colour, so that the
// compiler blends sixteen pixels per step.
void ColumnCanvas::blendRun (juce::uint8* line, int from, int to, juce::PixelARGB colour) const noexcept
{
    juce::PixelRGB rgb;
    rgb.set (colour);
    juce::uint8 channels[3];
    std::memcpy (channels, &rgb, 3);

    constexpr int kPatternBytes = 48;
    juce::uint8 pattern[kPatternBytes];
    for (int i = 0; i < kPatternBytes; ++i)
        pattern[i] = channels[i % 3];

    const unsigned inverse = 256u - colour.getAlpha();
    auto* bytes = line + from * 3;
    const int count = (to - from) * 3;
    int i = 0;
    for (; i + kPatternBytes <= count; i += kPatternBytes)
        for (int j = 0; j < kPatternBytes; ++j)
            bytes[i + j] = (juce::uint8) std::min (255u, pattern[j] + ((bytes[i + j] * inverse) >> 8));
    for (int j = 0; i < count; ++i, ++j)
        bytes[i] = (juce::uint8) std::min (255u, pattern[j] + ((bytes[i] * inverse) >> 8));
}

} // namespace kelto::ui
