#include "DockLayout.h"

namespace kelto::ui
{
namespace
{
constexpr float kSideMargins = 28.0f;
constexpr float kLabelColumnWidth = 64.0f;
constexpr float kScrolledSumShare = 0.3f;
constexpr float kScrolledSumMinimum = 120.0f;
} // namespace

DockLayout DockLayout::compute (int width, int height, int laneCount)
{
    DockLayout layout;
    const auto a = juce::jmax (0.0f, (float) height - kTitleHeight - kLabelRowHeight);
    const auto m = juce::jmax (1, laneCount - 1);
    const auto rowWidth = juce::jmax (0.0f, (float) width - kSideMargins);

    layout.usableHeight = a;
    layout.trackLanes = m;
    layout.laneWidth = rowWidth - kLabelColumnWidth;

    auto c = (a - kLaneGap * (float) m) / ((float) m + kSumToTrackRatio);
    const bool raised = c < kMinimumTrackHeight;

    if (raised)
    {
        c = kMinimumTrackHeight;
        layout.sumHeight = juce::jmax (kScrolledSumShare * a, kScrolledSumMinimum);
    }
    else
    {
        layout.sumHeight = kSumToTrackRatio * c;
    }

    layout.trackHeight = c;

    const auto top = kTitleHeight + layout.sumHeight + kLaneGap;
    const auto viewportHeight = juce::jmax (0.0f, kTitleHeight + a - top);
    layout.viewport = { kLabelColumnX, top, rowWidth, viewportHeight };

    // The track lanes and the gaps between them, less what the viewport shows at once. A dock too
    // short for even one 54 px lane under a 120 px sum could make that negative: nothing scrolls then.
    if (raised)
        layout.maxScroll = juce::jmax (0.0f, (kMinimumTrackHeight + kLaneGap) * (float) m - kLaneGap
                                                 - (a - layout.sumHeight - kLaneGap));

    return layout;
}

juce::Rectangle<float> DockLayout::laneBounds (int lane, float scroll) const noexcept
{
    if (lane <= 0)
        return { kLaneX, kTitleHeight, laneWidth, sumHeight };

    const auto k = (float) (lane - 1);
    return { kLaneX, viewport.getY() + k * (trackHeight + kLaneGap) - scroll, laneWidth, trackHeight };
}
} // namespace kelto::ui
