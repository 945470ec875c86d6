#pragma once

#include "link/EqView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kelto::ui
{
/** The floating card over the top of the graph that edits one band, or the Make Room settings,
    of the EQ on screen. Only the card takes mouse clicks; the rest falls through to the graph. */
class BandPanel : public juce::Component
{
public:
    explicit BandPanel (link::EqView& view);

    std::function<void()> onEditEnd;      // an edit is complete: the editor records an undo step
    std::function<void()> onBandsChanged; // the remove button removed the band
    std::function<void()> onCurveChanged; // the graph must recompute its curves

    /** -2 shows the Make Room page, -1 no band, 0..23 that band. */
    void setBand (int page);
    int getBand() const noexcept { return band; }
    bool isMakeRoomPage() const noexcept { return makeRoomPage; }

    /** Re-reads the solo state and what depends on the band's settings. */
    void refreshToggles();

    /** Makes the "mr_on" button attachment anew against the parameters of the EQ on screen. */
    void rebindMakeRoomButton();

    /** Builds the current page again from scratch, after the EQ on screen changed. */
    void rebuildPage();

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

private:
    link::EqView& view;
    int band = -1;
    bool makeRoomPage = false;
};
} // namespace kelto::ui
