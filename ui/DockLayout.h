#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kelto::ui
{
/** Where the session dock puts its rows and lanes for a size and a number of lanes: a title row, the
    sum lane, the track lanes (which scroll once they would be thinner than 54 px) and a row of
    frequency labels. Lane 0 is the sum lane, lanes 1 and up the tracks. */
struct DockLayout
{
    static constexpr float kTitleHeight = 34.0f;
    static constexpr float kLabelRowHeight = 26.0f;
    static constexpr float kLaneGap = 7.0f;
    static constexpr float kMinimumTrackHeight = 54.0f;
    static constexpr float kSumToTrackRatio = 2.6f;
    static constexpr float kLabelColumnX = 14.0f;
    static constexpr float kLaneX = 78.0f;

    /** The layout of a width x height dock showing laneCount lanes (the sum lane included). */
    static DockLayout compute (int width, int height, int laneCount);

    /** Lane i (0 the sum lane) moved up by the scroll offset when it is a track lane. */
    juce::Rectangle<float> laneBounds (int lane, float scroll) const noexcept;

    /** The track lanes' area, fixed under the sum lane; lanes scroll through it. */
    juce::Rectangle<float> viewport;

    float usableHeight = 0.0f;    // between the title row and the label row
    float laneWidth = 0.0f;
    float sumHeight = 0.0f;
    float trackHeight = 0.0f;
    int trackLanes = 1;           // at least one, even when there is none to show
    float maxScroll = 0.0f;       // 0 unless the track lanes had to be raised to their minimum height
};
} // namespace kelto::ui
