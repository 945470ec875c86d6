/*
 * Keeps a smoothed level per frequency column for a set of lanes, lane 0 being the sum of the
 * others, with a short history of past frames. updateTrack turns a 320-point spectrum into column
 * targets, eases the lane toward them and records a copy. updateSum adds up the lanes' current
 * values, so it belongs after the track updates of the same frame. setColumnCount sets the width
 * that frequencies, spans, targets and lane values share, and replaceLanes keeps to it. targets is
 * scratch space reused from lane to lane.
 */
#include "DockLanes.h"

#include "FrameSignature.h"

#include <algorithm>
#include <cmath>

namespace kelto::ui
{
namespace
{
constexpr int kSpectrumPoints = 320;
constexpr double kSpectrumLow = 10.0;      // Hz at the start of point 0
constexpr double kSpectrumRatio = 3000.0;  // 10 Hz .. 30 kHz
constexpr double kColumnLow = 20.0;
constexpr double kColumnRatio = 1000.0;    // 20 Hz .. 20 kHz
constexpr float kEdgeTolerance = 1.0e-6f;
constexpr float kFollow = 0.45f;           // share of the distance to the target per update
constexpr double kPowerFloor = 1.0e-12;
constexpr double kDominantShare = 0.6;

// The fractional spectrum point centred on a frequency.
float spectrumPosition (double frequency)
{
    // The half step puts whole numbers at the middle of a point: 10 Hz gives -0.5, 547.7 Hz gives
    // 159.5 and 30 kHz gives 319.5.
    return (float) (kSpectrumPoints * std::log (frequency / kSpectrumLow) / std::log (kSpectrumRatio) - 0.5);
}
} // namespace

DockLanes::DockLanes()
{
    setColumnCount (kMinimumColumns);
}

void DockLanes::setColumnCount (int columns)
{
    const auto n = (size_t) juce::jmax (kMinimumColumns, columns);
    frequencies.resize (n);
    // The range is cut into n equal slices on a log scale with a column at the middle of each, so
    // 20 Hz and 20 kHz themselves fall just outside the outer columns.
    for (size_t i = 0; i < n; ++i)
        frequencies[i] = (float) (kColumnLow * std::pow (kColumnRatio, ((double) i + 0.5) / (double) n));

    // A column reaches halfway to each neighbour; the outer columns stop at their own frequency.
    spans.resize (n);
    for (size_t i = 0; i < n; ++i)
    {
        const double f = frequencies[i];
        const double lo = i == 0 ? f : 0.5 * (frequencies[i - 1] + f);
        const double hi = i + 1 == n ? f : 0.5 * (f + frequencies[i + 1]);
        spans[i] = { spectrumPosition (lo), spectrumPosition (hi) };
    }

    targets.assign (n, kNewLevel);
    dominantNow.assign (n, -1);
    // Past rows have the old width and are dropped. Current lane values are kept by index and ease
    // to their new levels over the next updates.
    dominance.clear();

    for (auto& lane : lanes)
    {
        lane.values.resize (n, kNewLevel);
        lane.history.clear();
    }
}

std::uint64_t DockLanes::signature (float floorDb) const
{
    constexpr float kStepDb = 0.01f;
    FrameSignature signature;
    if (!dominance.empty())
        for (const int lane : dominance.front())
            signature.add (lane);

    // The counts go in with the values, so that the same numbers divided differently among lanes
    // or rows are told apart.
    signature.add (static_cast<int> (lanes.size()));
    for (const auto& lane : lanes)
    {
        signature.add (lane.slot);
        signature.add (lane.self);
        signature.add (lane.active);
        signature.add (static_cast<std::uint64_t> (lane.colour.getARGB()));
        signature.add (static_cast<std::uint64_t> (lane.name.hash()));
        // Levels below floorDb are raised to it, so changes down there leave the signature as it
        // is.
        for (const float value : lane.values)
            signature.add (std::max (value, floorDb), kStepDb);
        signature.add (static_cast<int> (lane.history.size()));
        for (const auto& copy : lane.history)
            for (const float value : copy)
                signature.add (std::max (value, floorDb), kStepDb);
    }
    return signature.value();
}

void DockLanes::replaceLanes (std::vector<Lane> fresh)
{
    const auto n = frequencies.size();

    for (auto& lane : fresh)
    {
        // Matching by slot lets a lane keep its levels and trail when the order changes. Both are
        // moved out of the old lane, so a slot should appear once in fresh.
        const auto previous = std::find_if (lanes.begin(), lanes.end(),
                                            [&] (const Lane& old) { return old.slot == lane.slot; });
        if (previous != lanes.end())
        {
            lane.values = std::move (previous->values);
            lane.history = std::move (previous->history);
        }

        // Also covers a slot that was not there before, whose missing columns start at kNewLevel.
        if (lane.values.size() != n)
        {
            lane.values.resize (n, kNewLevel);
            lane.history.clear();
        }
    }

    lanes = std::move (fresh);
}

float DockLanes::columnTarget (const float* spectrum, const Span& span) const noexcept
{
    constexpr int last = kSpectrumPoints - 1;

    // Narrower than a point: read the spectrum between points; wider: keep every peak it touches.
    if (span.hi - span.lo < 1.0f)
    {
        // A span from 10.2 to 10.8 is centred on 10.5 and gives the mean of points 10 and 11. The
        // clamp holds spans beyond either end on the outermost point.
        const auto centre = juce::jlimit (0.0f, (float) last, 0.5f * (span.lo + span.hi));
        const auto below = juce::jmin ((int) std::floor (centre), last);
        const auto above = juce::jmin (below + 1, last);
        const auto fraction = centre - (float) below;
        return spectrum[below] + (spectrum[above] - spectrum[below]) * fraction;
    }

    const auto first = juce::jmax (0, (int) std::floor (span.lo + kEdgeTolerance));
    const auto end = juce::jmin (last, (int) std::ceil (span.hi - kEdgeTolerance));
    if (first > end)
        return kNewLevel;

    // A span from 10.2 to 12.6 takes the loudest of points 10 to 13, so a narrow peak is not
    // averaged away.
    return *std::max_element (spectrum + first, spectrum + end + 1);
}

void DockLanes::updateTrack (int index, const float* postSpectrum)
{
    auto& lane = lanes[(size_t) index];

    // Without a spectrum the lane sinks toward kDeadLevel over several updates instead of dropping
    // at once.
    for (size_t i = 0; i < spans.size(); ++i)
        targets[i] = postSpectrum != nullptr ? columnTarget (postSpectrum, spans[i]) : kDeadLevel;

    smoothInto (lane);
    pushHistory (lane.history, lane.values);
}

// A 1-2-3-2-1 blur across neighbouring columns, then a step of 45 % toward it.
void DockLanes::smoothInto (Lane& lane)
{
    const auto n = (int) targets.size();
    // Indices past an edge repeat the edge column, so the weights still add up to 9.
    const auto at = [&] (int i) { return targets[(size_t) juce::jlimit (0, n - 1, i)]; };

    for (int i = 0; i < n; ++i)
    {
        // Reads targets and writes lane.values, so the blur does not feed on its own output. A
        // single column at -40 amid -100 gives q = -80; if kDeadLevel is lower, a value at -100
        // then moves to -91.
        const auto q = (at (i - 2) + 2.0f * at (i - 1) + 3.0f * at (i) + 2.0f * at (i + 1) + at (i + 2)) / 9.0f;
        auto& value = lane.values[(size_t) i];
        value += (juce::jmax (q, kDeadLevel) - value) * kFollow;
    }
}

void DockLanes::updateSum()
{
    if (lanes.empty())
        return;

    auto& sum = lanes.front();
    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        double total = 0.0, largest = 0.0;
        int largestLane = -1;

        // Starts at 1 because lane 0 receives the result. Powers are added, not decibels: two
        // lanes at -20 dB sum to about -17 dB.
        for (size_t k = 1; k < lanes.size(); ++k)
        {
            const auto power = std::pow (10.0, (double) lanes[k].values[i] / 10.0);
            total += power;
            if (power > largest)
            {
                largest = power;
                largestLane = (int) k;
            }
        }

        // With no power to add, the floor gives -120 dB instead of minus infinity.
        sum.values[i] = (float) (10.0 * std::log10 (total + kPowerFloor));
        // Holds an index into lanes, not a slot. Lanes at -20 and -24 dB give the louder one a
        // share of 0.72, so it dominates; two equal lanes reach 0.5 and give -1.
        dominantNow[i] = total > 0.0 && largest > kDominantShare * total ? largestLane : -1;
    }

    pushHistory (sum.history, sum.values);
    pushHistory (dominance, dominantNow);
}

template <typename T>
void DockLanes::pushHistory (std::deque<std::vector<T>>& history, const std::vector<T>& newest)
{
    // The oldest copy's storage is reused for the newest once the history is full.
    std::vector<T> copy;
    if ((int) history.size() >= kHistoryDepth)
    {
        copy = std::move (history.back());
        history.pop_back();
    }

    // Copies the row, so the caller's array stays in use as the live one; the newest row is at the
    // front.
    copy.assign (newest.begin(), newest.end());
    history.push_front (std::move (copy));
}
} // namespace kelto::ui
