#pragma once

#include "MakeRoomPage.h"
#include "PanelCard.h"
#include "PolledAttachment.h"
#include "view/EqView.h"
#include "widgets/DynamicsScope.h"
#include "widgets/IconButton.h"
#include "widgets/PillButton.h"
#include "widgets/RingDial.h"
#include "widgets/ShapePicker.h"
#include "widgets/TabStrip.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace kelto::ui
{
/** The floating card over the top of the graph that edits one band, or the Make Room settings,
    of the EQ on screen. Only the card takes mouse clicks; the rest falls through to the graph.

    Three pages: no band (a pill of hints), a band (rings for frequency, Q and gain or slope, the
    shape picker, placement tabs and buttons, unfolding to the right with the dynamics section
    while the band is dynamic), and Make Room (its rings, a scope of the cut, the on button, the
    source chooser and the sync status; see MakeRoomPage). Message thread only; the 33 ms timer
    animates the unfold, feeds the scope and follows changes made elsewhere. */
class BandPanel : public juce::Component, private juce::Timer
{
public:
    static constexpr int kMakeRoomPage = -2;

    explicit BandPanel (view::EqView& view);
    ~BandPanel() override;

    std::function<void()> onEditEnd;      // an edit is complete: the editor records an undo step
    std::function<void()> onBandsChanged; // the remove button removed the band
    std::function<void()> onCurveChanged; // the graph must recompute its curves

    /** -2 shows the Make Room page, -1 no band, 0..23 that band (a band not in use shows none). */
    void setBand (int page);
    int getBand() const noexcept { return band; }
    bool isMakeRoomPage() const noexcept { return makeRoomPage; }

    /** Re-reads the solo state, the band's switches and what depends on the band's settings, at
        once: for the editor's own changes of them (keys, the band menu), which the attachments'
        poll would show only on its next tick. */
    void refreshToggles();

    /** Makes the "mr_on" button attachment anew against the parameters of the EQ on screen. */
    void rebindMakeRoomButton() { makeRoom.rebindButton(); }

    /** Builds the current page again from scratch, after the EQ on screen changed. */
    void rebuildPage();

    /** Binds every band widget to the band's parameters again (or unbinds them without a band). */
    void rebindAll();

    /** Builds the main rings for the band's present shape: Slope for the cuts, Gain otherwise. */
    void bindMainRings();

    /** Follows the band's shape and switches: the dynamics button, the unfold target, Thresh. */
    void refreshDependents();

    /** The card and its outline, in panel coordinates. */
    juce::Rectangle<float> cardBounds() const noexcept;
    juce::Path cardShape() const;

    float getUnfold() const noexcept { return unfold; }
    float getUnfoldTarget() const noexcept { return unfoldTarget; }
    int getShownType() const noexcept { return shownType; }
    juce::Rectangle<int> getInfoBounds() const noexcept { return infoBounds; }
    const juce::String& getStatusText() const noexcept { return makeRoom.getStatusText(); }

    RingDial& getMainDial() noexcept { return mainDial; }
    RingDial& getDialA() noexcept { return dialA; }
    RingDial& getDialB() noexcept { return dialB; }
    ShapePicker& getShapePicker() noexcept { return shapePicker; }
    TabStrip& getPlacementTabs() noexcept { return placementTabs; }
    TabStrip& getThresholdTabs() noexcept { return thresholdTabs; }
    TabStrip& getDetectorTabs() noexcept { return detectorTabs; }
    IconButton& getDynamicsButton() noexcept { return dynamicsButton; }
    IconButton& getOnButton() noexcept { return onButton; }
    IconButton& getSoloButton() noexcept { return soloButton; }
    IconButton& getRemoveButton() noexcept { return removeButton; }
    DynamicsScope& getScope() noexcept { return scope; }
    PillButton& getActiveButton() noexcept { return makeRoom.getActiveButton(); }
    juce::ComboBox& getSourceChooser() noexcept { return makeRoom.getSourceChooser(); }

    /** Refills the source chooser when the session's tracks or the chosen source changed. */
    void updateSourceChooser() { makeRoom.updateSourceChooser(); }

    /** The 33 ms tick; public so that tests can drive it. */
    void timerCallback() override;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    enum BandAttachment
    {
        dynAttachment,
        onAttachment,
        autoAttachment,
        sidechainAttachment,
        channelAttachment,
        bandAttachmentCount
    };

    void addWidgets();
    void connectWidgets();
    void connectDial (RingDial& dial);
    void makeBandAttachments();
    PolledAttachment* bandAttachment (BandAttachment which) const noexcept;
    void setBandParameter (BandAttachment which, float plainValue);

    void showMakeRoomPage();
    void showBandPage (int page);
    void setBandWidgetsVisible (bool visible);
    void colourBandWidgets();

    void layOut();
    void layOutBandPage (juce::Rectangle<int> card);
    void layOutDynamicsSection (int x, int width, juce::Rectangle<int> card, int c2);

    void tickBandPage();
    bool animateUnfold();

    PanelCard currentCard() const noexcept;
    void paintDynamicsTitle (juce::Graphics&, juce::Rectangle<int> card) const;

    juce::RangedAudioParameter* parameter (const juce::String& id) const;
    juce::RangedAudioParameter* bandParameter (const char* suffix) const;
    int bandType() const;
    juce::Colour bandColour() const noexcept;

    juce::Rectangle<int> infoBounds;
    view::EqView& view;
    int band = -1;
    int shownType = -1;
    bool updating = false;
    float unfold = 0.0f, unfoldTarget = 0.0f;
    ShapePicker shapePicker;
    TabStrip placementTabs;
    RingDial mainDial;
    IconButton dynamicsButton;
    DynamicsScope scope;
    RingDial dialA, dialB;
    bool makeRoomPage = false;
    MakeRoomPage makeRoom; // after the dials and the scope it shares
    TabStrip thresholdTabs;
    TabStrip detectorTabs;
    IconButton onButton;
    IconButton soloButton;
    IconButton removeButton;
    std::array<std::unique_ptr<PolledAttachment>, bandAttachmentCount> bandAttachments;
};
} // namespace kelto::ui
