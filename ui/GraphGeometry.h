#pragma once

namespace kelto::ui
{
/** Where things sit on the EQ graph: the plot rectangle, the heights covered by other components
    at its top and bottom, and the half-range of the decibel scale, with the mappings between
    frequency, gain, spectrum level and the graph's coordinates. A plain value; no JUCE.

    The frequency axis is logarithmic from 10 Hz to 30 kHz over the plot's width. The gain scale
    puts +range 14 px below the covered top and stretches by 1.12, so that -range lies beyond the
    bottom edge. The spectrum scale puts +12 dB at the plot's top and -96 dB at its bottom. */
struct GraphGeometry
{
    static constexpr double kLowestHz = 10.0;
    static constexpr double kHighestHz = 30000.0;

    float x0 = 0.0f, y0 = 0.0f, width = 0.0f, height = 0.0f; // plot rectangle
    float topInset = 0.0f, bottomInset = 0.0f;
    float range = 12.0f; // dB from 0 to the top of the gain scale

    /** The plot rectangle of a component of w × h: one pixel in from every edge. */
    static GraphGeometry forComponent (float componentWidth, float componentHeight) noexcept;

    /** One curve point per pixel column, but never fewer than 16. */
    static int pointCountFor (float plotWidth) noexcept;

    /** The frequency of curve point i: one point per pixel column from the plot's left edge. */
    double pointFrequency (int i) const noexcept;

    /** U: the height in pixels that the gain scale spans from +range to -range. */
    float gainScaleHeight() const noexcept;

    float frequencyToX (double hz) const noexcept;
    double xToFrequency (float x) const noexcept;
    float gainToY (double db) const noexcept;
    double yToGain (float y) const noexcept;
    float levelToY (double db) const noexcept;

    bool containsPoint (float x, float y) const noexcept;
};
} // namespace kelto::ui
