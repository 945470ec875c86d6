/*
 * Maps frequency, gain and spectrum level to graph coordinates and back, using nothing but the
 * geometry's own fields. Frequency is spaced logarithmically and clamped to the axis, and level is
 * clamped to its scale, while gain runs on linearly past both ends. The gain mappings depend on
 * the insets and the range, so these must be set before either is called.
 */
#include "GraphGeometry.h"

#include <algorithm>
#include <cmath>

namespace kelto::ui
{
namespace
{
constexpr int kMinimumPoints = 16;
constexpr float kScaleTopGap = 14.0f;    // from the covered top to +range
constexpr float kScaleMargin = 28.0f;    // kept free of the gain scale in the visible height
constexpr float kScaleStretch = 1.12f;   // lets -range fall below the bottom edge
constexpr double kLevelTop = 12.0;       // spectrum level at the plot's top
constexpr double kLevelSpan = 108.0;     // dB from the plot's top to its bottom
constexpr double kLevelOvershoot = 1.2;  // the spectrum scale continues below the bottom

const double kLogSpan = std::log (GraphGeometry::kHighestHz / GraphGeometry::kLowestHz);
} // namespace

GraphGeometry GraphGeometry::forComponent (float componentWidth, float componentHeight) noexcept
{
    GraphGeometry geometry;
    geometry.x0 = 1.0f;
    geometry.y0 = 1.0f;
    geometry.width = std::max (0.0f, componentWidth - 2.0f);
    geometry.height = std::max (0.0f, componentHeight - 2.0f);
    return geometry;
}

int GraphGeometry::pointCountFor (float plotWidth) noexcept
{
    const int columns = static_cast<int> (plotWidth);
    // A plot 16.9 px wide still gets 16 points; from 17 px on, each whole column has one.
    return columns < 17 ? kMinimumPoints : columns;
}

double GraphGeometry::pointFrequency (int i) const noexcept
{
    // With fewer columns than points, the points past the right edge all stay at 30 kHz.
    const double proportion = width > 0.0f ? std::min (1.0, i / static_cast<double> (width)) : 0.0;
    return kLowestHz * std::pow (kHighestHz / kLowestHz, proportion);
}

float GraphGeometry::gainScaleHeight() const noexcept
{
    // A height of 428 without insets gives 400 * 1.12 = 448 px, so -range lies 14 + 448 = 462 px
    // below the plot's top, 34 px under its bottom edge.
    return (height - topInset - bottomInset - kScaleMargin) * kScaleStretch;
}

float GraphGeometry::frequencyToX (double hz) const noexcept
{
    const double clamped = std::clamp (hz, kLowestHz, kHighestHz);
    return x0 + static_cast<float> (width * std::log (clamped / kLowestHz) / kLogSpan);
}

double GraphGeometry::xToFrequency (float x) const noexcept
{
    const double proportion = width > 0.0f ? std::clamp ((x - x0) / static_cast<double> (width), 0.0, 1.0) : 0.0;
    return kLowestHz * std::pow (kHighestHz / kLowestHz, proportion);
}

float GraphGeometry::gainToY (double db) const noexcept
{
    return y0 + topInset + kScaleTopGap
           + static_cast<float> ((range - db) / (2.0 * range) * gainScaleHeight());
}

double GraphGeometry::yToGain (float y) const noexcept
{
    return range - (y - y0 - topInset - kScaleTopGap) / static_cast<double> (gainScaleHeight()) * 2.0 * range;
}

float GraphGeometry::levelToY (double db) const noexcept
{
    // Levels above +12 dB rest on the top edge; those below -117.6 dB stop at 1.2 times the
    // height.
    return y0 + static_cast<float> (std::clamp ((kLevelTop - db) / kLevelSpan, 0.0, kLevelOvershoot) * height);
}

bool GraphGeometry::containsPoint (float x, float y) const noexcept
{
    return x >= x0 && x < x0 + width && y >= y0 && y < y0 + height;
}
} // namespace kelto::ui
