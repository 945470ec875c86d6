#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace kelto::ui
{
/** Paints the graph's column-shaped content straight into the pixels of an RGB image: the area
    between two edges (a curve and a level line, or two curves) and thin lines along a curve.

    A curve is one y per component column, joined by straight lines, so every shape here is a
    function of the pixel column: each column is a few edge pixels, whose coverage is the exact
    area under the edge's segment within the pixel, and an interior span. Interiors taller than a
    few rows are blended afterwards row by row, many bytes at a time; the general path renderer
    would build, sort and scan an edge table for the same pixels. Blending is JUCE's own arithmetic
    for an RGB pixel under a premultiplied colour, so a fill matches a filled path to within a level
    or two at every pixel.

    The image is the component at `scale` pixels per unit; edges are given in component units and
    may hold any value (another track's spectrum comes from shared memory): a point no pixel can
    show draws nothing.
    Keeps its scratch buffers from one frame to the next; message thread only. */
class ColumnCanvas
{
public:
    /** One side of a shape: a curve through (x0 + i, y[i]) for i < count, or a level line. */
    struct Edge
    {
        const float* y = nullptr;
        int count = 0;
        float x0 = 0.0f;
        float level = 0.0f; // the y of a level line, used when y is null

        static Edge curve (const float* y, int count, float x0) noexcept { return { y, count, x0, 0.0f }; }
        static Edge line (float y) noexcept { return { nullptr, 0, 0.0f, y }; }

        bool isLine() const noexcept { return y == nullptr; }
        float at (float x) const noexcept;
    };

    /** A colour from top to bottom: one colour, or a vertical gradient between two heights. */
    struct Shade
    {
        juce::Colour top, bottom;
        float topY = 0.0f, bottomY = 0.0f;

        static Shade solid (juce::Colour colour) noexcept { return { colour, colour, 0.0f, 0.0f }; }
        static Shade vertical (juce::Colour top, float topY, juce::Colour bottom, float bottomY) noexcept
        {
            return { top, bottom, topY, bottomY };
        }
        bool isSolid() const noexcept { return top == bottom || topY == bottomY; }
    };

    /** Starts drawing on the pixels of an RGB image (held by the caller for as long as this draws),
        on the given pixel rows of it only. */
    void begin (juce::Image::BitmapData& target, float scale, juce::Range<int> rows);
    void begin (juce::Image::BitmapData& target, float pixelsPerUnit) { begin (target, pixelsPerUnit, { 0, target.height }); }

    /** Limits drawing to an area of the component, inside the rows begin() was given, until the
        next begin() or clip. */
    void clipTo (juce::Rectangle<int> area);

    /** The area between two edges, whichever is above, over the columns of the curves. */
    void fill (const Edge& a, const Edge& b, const Shade& shade);

    /** A line of `width` units along a curve: each pixel's coverage falls off with its distance from
        the curve, so joints come out whole and the ends are round. */
    void stroke (const Edge& curve, float width, juce::Colour colour);

    /** Scratch room for a caller's curves: `count` points in buffer `which` (0 or 1), kept until
        the buffer is asked for again. */
    float* curveBuffer (int count, int which = 0);

private:
    struct Span
    {
        int top = 0, bottom = 0; // interior rows left for the row pass, [top, bottom)
    };

    void prepareShade (const Shade& shade);
    void paintColumns (const Edge& a, const Edge& b);
    void paintShallowLineColumn (int column, const Edge& curve, float reach);
    void paintColumn (int column, float aLeft, float aRight, float bLeft, float bRight);
    void blendEdgePixel (int column, int row, float coverage);
    void blendInteriorRows (int firstColumn, int endColumn);
    void blendRun (juce::uint8* row, int from, int to, juce::PixelARGB colour) const noexcept;

    juce::uint8* data = nullptr;
    int lineStride = 0, width = 0, height = 0;
    float scale = 1.0f;
    int clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0; // pixels, end exclusive
    juce::Range<int> rowsDrawn;                                    // what begin() allowed

    std::array<std::vector<float>, 2> curvePoints;
    std::vector<juce::PixelARGB> rowColours; // the shade's premultiplied colour per pixel row
    std::vector<Span> interiors;             // per pixel column
    std::vector<juce::uint8> active;         // per pixel column: inside an interior on the current row
    std::vector<int> startHead, endHead;     // per pixel row: a column whose interior starts / ends there
    std::vector<int> startNext, endNext;     // per pixel column: the next column starting / ending on its row
    int interiorTop = 0, interiorBottom = 0; // the rows any interior touches
};
} // namespace kelto::ui
