#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace kelto::ui
{
/** What the session dock shows, without the drawing: one lane per track with its level per display
    column and a short history, and in front the sum lane with the power sum of all tracks and which
    track dominates each column. The columns are log-spaced from 20 Hz to 20 kHz, one per pixel of
    lane width; a track's levels come from the 320-point post spectrum it publishes on the link.

    Lane 0 is always the sum lane. Message thread only. */
class DockLanes
{
public:
    static constexpr int kHistoryDepth = 18;
    static constexpr int kMinimumColumns = 8;
    static constexpr float kNewLevel = -200.0f;  // a lane that has seen nothing yet
    static constexpr float kDeadLevel = -120.0f; // where a lane without fresh spectra decays to

    struct Lane
    {
        int slot = -1; // link slot; -1 for the sum lane, -2 for the own track while unlinked
        bool self = false;
        juce::String name;
        juce::Colour colour;
        bool active = false;                      // the track's audio ran within the last 0.4 s
        std::vector<float> values;                // smoothed level per column, dB
        std::deque<std::vector<float>> history;   // up to 18 copies of values, newest first
    };

    DockLanes();

    /** Sets n columns at 20 * 1000^((i + 0.5) / n) Hz (n at least 8): every lane's values are
        resized (new columns at -200 dB) and every history is cleared. */
    void setColumnCount (int columns);
    int getColumnCount() const noexcept { return (int) frequencies.size(); }
    float columnFrequency (int column) const noexcept { return frequencies[(size_t) column]; }

    /** A fingerprint of everything the lanes show (names, colours, activity, where each track
        dominates the sum, every value and its history at a hundredth of a dB, levels at or below
        floorDb, which are drawn flat, as floorDb): equal signatures paint the same ridges. */
    std::uint64_t signature (float floorDb) const;

    /** Replaces the lanes (the sum lane first). A lane whose slot was shown before keeps its values
        and history; a new one starts at -200 dB. */
    void replaceLanes (std::vector<Lane> fresh);

    /** One update of track lane i from its post spectrum (320 points over 10 Hz .. 30 kHz), or
        toward -120 dB when the lane has no fresh spectrum (null). */
    void updateTrack (int lane, const float* postSpectrum);

    /** The sum lane and the dominance from the track lanes' current values. */
    void updateSum();

    int size() const noexcept { return (int) lanes.size(); }
    const Lane& operator[] (int lane) const noexcept { return lanes[(size_t) lane]; }
    Lane& operator[] (int lane) noexcept { return lanes[(size_t) lane]; }

    /** Per column the index of the lane holding more than 60 % of the summed power, else -1;
        up to 18 arrays, newest first. */
    const std::deque<std::vector<int>>& getDominance() const noexcept { return dominance; }

private:
    struct Span
    {
        float lo, hi; // edges as fractional spectrum points
    };

    float columnTarget (const float* spectrum, const Span& span) const noexcept;
    void smoothInto (Lane& lane);

    template <typename T>
    static void pushHistory (std::deque<std::vector<T>>& history, const std::vector<T>& newest);

    std::vector<Lane> lanes;
    std::vector<float> frequencies;
    std::vector<Span> spans;
    std::vector<float> targets;
    std::deque<std::vector<int>> dominance;
    std::vector<int> dominantNow;
};
} // namespace kelto::ui
