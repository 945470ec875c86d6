#pragma once

#include <cmath>
#include <vector>

namespace kelto::ui
{
/** Turns a spectrum into one level per pixel column of the graph, then smooths the columns with a
    fixed five-tap kernel. Column i stands for the range between the midpoints to its neighbours'
    frequencies. Sized once per point count; reducing and smoothing allocate nothing. */
class SpectrumColumns
{
public:
    static constexpr int kSessionPoints = 320;

    /** The point frequencies of the graph, one per column. */
    void setPoints (const std::vector<double>& frequencies);

    int size() const noexcept { return static_cast<int> (centres.size()); }
    double lowerEdge (int column) const noexcept { return lower[static_cast<size_t> (column)]; }
    double upperEdge (int column) const noexcept { return upper[static_cast<size_t> (column)]; }

    /** The tilt in dB per octave at a column's frequency, relative to 1 kHz. */
    float tiltAt (int column, float dbPerOctave) const noexcept
    {
        return static_cast<float> (octavesFromKilohertz[static_cast<size_t> (column)]) * dbPerOctave;
    }

    /** Levels of columns 0..lastColumn: levelOf (lowHz, highHz) over each column's range, plus
        the tilt. */
    template <typename LevelOf>
    void reduce (int lastColumn, float tiltDbPerOctave, LevelOf&& levelOf) noexcept
    {
        for (int i = 0; i <= lastColumn; ++i)
            levels[static_cast<size_t> (i)] = levelOf (lowerEdge (i), upperEdge (i)) + tiltAt (i, tiltDbPerOctave);
    }

    /** (v[j-2] + 2 v[j-1] + 3 v[j] + 2 v[j+1] + v[j+2]) / 9 over columns 0..lastColumn, with the
        indices held inside that range. */
    void smooth (int lastColumn) noexcept;

    const float* columnLevels() const noexcept { return levels.data(); }
    const float* smoothedLevels() const noexcept { return smoothed.data(); }

    /** The level of a session spectrum (320 points from 10 Hz to 30 kHz, dB) over a range: the
        loudest point the range touches, or, for a range narrower than a point, the level
        interpolated at its centre. -200 for a range wholly outside the points. */
    static float logSpectrumLevel (const float* spectrum, double lowHz, double highHz) noexcept;

private:
    std::vector<double> centres, lower, upper, octavesFromKilohertz;
    std::vector<float> levels, smoothed;
};
} // namespace kelto::ui
