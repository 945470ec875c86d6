/*
 * Prepares the frequency span of each display column, smooths the column levels, and reads the
 * level of a span from a spectrum whose points are evenly spaced in log frequency between 10 Hz
 * and 30 kHz. setPoints() sizes the arrays that smooth() works on, so it has to come first.
 */
#include "SpectrumColumns.h"

#include <algorithm>

namespace kelto::ui
{
namespace
{
constexpr float kSilentDb = -200.0f;
constexpr double kLowestHz = 10.0;
constexpr double kHighestHz = 30000.0;
// Keeps rounding in the logarithms from drawing in one more point when an edge falls on a whole
// position: 4.9999999 counts as 5.
constexpr double kEdgeTolerance = 1.0e-6;
} // namespace

void SpectrumColumns::setPoints (const std::vector<double>& frequencies)
{
    centres = frequencies;
    const auto n = centres.size();
    lower.resize (n);
    upper.resize (n);
    octavesFromKilohertz.resize (n);
    levels.assign (n, kSilentDb);
    smoothed.assign (n, kSilentDb);

    for (size_t i = 0; i < n; ++i)
    {
        // Columns meet halfway between their centres, and the outermost ones end at their own
        // centre. Centres 100, 200 and 400 give the spans 100 to 150, 150 to 300 and 300 to 400.
        lower[i] = i == 0 ? centres[0] : 0.5 * (centres[i - 1] + centres[i]);
        upper[i] = i + 1 < n ? 0.5 * (centres[i] + centres[i + 1]) : centres[i];
        octavesFromKilohertz[i] = std::log2 (centres[i] / 1000.0);
    }
}

// Weights of 1, 2, 3, 2, 1 over 9, with the end columns repeated past the edges. It reads levels
// and writes smoothed, so no result feeds into the next. lastColumn must lie below the column
// count.
void SpectrumColumns::smooth (int lastColumn) noexcept
{
    const auto at = [this, lastColumn] (int j) { return levels[static_cast<size_t> (std::clamp (j, 0, lastColumn))]; };
    for (int j = 0; j <= lastColumn; ++j)
        smoothed[static_cast<size_t> (j)] =
            (at (j - 2) + 2.0f * at (j - 1) + 3.0f * at (j) + 2.0f * at (j + 1) + at (j + 2)) / 9.0f;
}

float SpectrumColumns::logSpectrumLevel (const float* spectrum, double lowHz, double highHz) noexcept
{
    const double scale = kSessionPoints / std::log (kHighestHz / kLowestHz);
    // The half step puts point k's centre at position k, so 10 Hz lies at -0.5.
    const auto position = [scale] (double hz) { return std::log (hz / kLowestHz) * scale - 0.5; };
    const double a = position (lowHz);
    const double b = position (highHz);
    constexpr int last = kSessionPoints - 1;

    // A span at least one point wide takes the highest point it touches, so a narrow peak is not
    // lost: 3.2 to 5.6 looks at points 3 to 6.
    if (b - a >= 1.0)
    {
        const auto from = std::floor (a + kEdgeTolerance);
        const auto to = std::ceil (b - kEdgeTolerance);
        if (to < 0.0 || from > last)
            return kSilentDb;

        const int first = std::max (0, static_cast<int> (from));
        const int end = std::min (last, static_cast<int> (to));
        return *std::max_element (spectrum + first, spectrum + end + 1);
    }

    // A narrower span is interpolated at its middle: 3.2 to 3.6 gives 3.4, which is point 3 plus
    // 0.4 of the step to point 4. The two checks below also keep k + 1 within the array.
    const double c = 0.5 * (a + b);
    if (c <= 0.0)
        return spectrum[0];
    if (c >= last)
        return spectrum[last];

    const int k = static_cast<int> (std::floor (c));
    const auto t = static_cast<float> (c - k);
    return spectrum[k] + (spectrum[k + 1] - spectrum[k]) * t;
}
} // namespace kelto::ui
