#pragma once

#include "DockLanes.h"
#include "DockLayout.h"
#include "view/EqView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace kelto::ui
{
/** The session dock: one lane per instance of the session, each a small spectrum with its recent
    history stacked behind it, and on top the lane "ALL" with the power sum of every track, coloured
    by whichever track dominates a frequency. A click on another track's lane shows or hides that
    track over the graph; a double-click mixes that track here (or goes back to the own EQ).

    It reads the session from the link bus and writes only through the view. Its 33 ms timer runs
    from construction to destruction, also while hidden; the lanes are rebuilt only when the
    session's membership (the link's change counter) changes. Message thread only. */
class LinkDock : public juce::Component, private juce::Timer
{
public:
    explicit LinkDock (view::EqView& view);
    ~LinkDock() override;

    std::function<void()> onDockChanged; // what the graph and the fader show has changed

    /** The link clock in microseconds; tests give their own. */
    using Clock = std::function<std::int64_t()>;
    void setClock (Clock newClock);

    /** The 33 ms tick: the data update when 0.05 s have passed since the last one, then a repaint
        when the data or what the view shows has changed. */
    void timerCallback() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** The lane under a point (the label column counts; track lanes only inside the viewport), or -1. */
    int laneAt (juce::Point<float> position) const;

    const DockLanes& getLanes() const noexcept { return lanes; }
    const DockLayout& getLayout() const noexcept { return layout; }

    /** Lane i's rectangle as drawn now (track lanes moved by the scroll offset). */
    juce::Rectangle<float> getLaneBounds (int lane) const noexcept { return layout.laneBounds (lane, scroll); }

    float getScroll() const noexcept { return scroll; }
    int getHoveredLane() const noexcept { return hoveredLane; }

    /** The hint of the title row, which depends on whether there is anybody else to show. */
    juce::String getHint() const;

    /** The label size at which an upper-cased track name fits its box: from 9 (sum lane) or 8.5 down
        in steps of 0.5, to 6.5 at the least. */
    static float nameFontSize (const juce::String& upperCaseName, bool sumLane);

private:
    void updateData (std::int64_t now);
    bool needsRebuild() const;
    void rebuildLanes (std::int64_t now);
    void refreshActivity (std::int64_t now);
    void updateTrackLanes (std::int64_t now);
    void updateLayout();
    void setHoveredLane (int lane);
    void mixLane (int lane);

    /** What the dock shows of the view's state; a change asks for a repaint. */
    struct ViewState
    {
        int target = -1;
        std::uint32_t shownTracks = 0;
        int makeRoomSource = -1;
        bool operator!= (const ViewState& other) const noexcept
        {
            return target != other.target || shownTracks != other.shownTracks || makeRoomSource != other.makeRoomSource;
        }
    };
    ViewState currentViewState() const;
    bool isOtherTrack (int lane) const noexcept { return lane >= 2 && lane < lanes.size(); }
    link::LinkBus* bus() const noexcept;

    void paintTitle (juce::Graphics&) const;
    void paintLane (juce::Graphics&, int lane) const;
    void paintRidges (juce::Graphics&, int lane, juce::Rectangle<float> bounds, juce::Colour colour, bool lit) const;
    void paintSumRuns (juce::Graphics&, const std::vector<float>& values, juce::Rectangle<float> bounds,
                       float baseline) const;
    void paintLaneLabels (juce::Graphics&, int lane, juce::Rectangle<float> bounds, bool lit) const;
    void paintScrollBar (juce::Graphics&) const;
    void paintFrequencyLabels (juce::Graphics&) const;
    juce::Point<float> ridgePoint (juce::Rectangle<float> bounds, float baseline, int column, float level) const;

    view::EqView& view;
    KeltoProcessor& processor;
    Clock clock;

    DockLanes lanes;
    DockLayout layout;
    ViewState paintedViewState;
    std::uint64_t paintedLanes = 0; // the lanes' signature when a repaint was last asked for
    int hoveredLane = -1;
    float scroll = 0.0f;
    int lastChangeCounter = 0;
    bool builtLinked = false;
    std::int64_t lastUpdate = 0;
    bool updatedOnce = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkDock)
};
} // namespace kelto::ui
