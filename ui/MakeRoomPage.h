#pragma once

#include "ButtonAttachment.h"
#include "view/EqView.h"
#include "widgets/DynamicsScope.h"
#include "widgets/PillButton.h"
#include "widgets/RingDial.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kelto::ui
{
/** The Make Room page of the band panel: its own on button and source chooser, and what the page
    does with the dials and the scope it shares with the band page (Room and Sense on the main
    dial, Low and High on dial A, Attack and Release on dial B, the cut on the scope), laid out on
    the card with the page's texts and the sync status beside the source chooser.

    Not a component: the panel holds every widget, the page's own too, as its child, so that both
    pages place them in the panel's coordinates. Message thread only. */
class MakeRoomPage
{
public:
    MakeRoomPage (view::EqView& view, RingDial& mainDial, DynamicsScope& scope, RingDial& dialA,
                  RingDial& dialB);

    std::function<void()> onEditEnd; // a source was chosen: the editor records an undo step

    /** Binds the shared widgets to Make Room and shows them with the page's own. */
    void show();

    /** Hides the page's own widgets; the band page takes the shared ones over. */
    void hide();

    /** Makes the "mr_on" button attachment anew against the parameters of the EQ on screen. */
    void rebindButton();

    /** Refills the source chooser when the session's tracks or the chosen source changed. */
    void updateSourceChooser();

    void layOut (juce::Rectangle<int> card);

    /** The panel's 33 ms tick while the page shows; true when the sync status changed and the
        panel must repaint. */
    bool tick();

    void paintTexts (juce::Graphics&, juce::Rectangle<int> card) const;

    /** The text beside the source chooser from Make Room's state: empty, "IN SYNC", "LATE n MS" or
        "WAITING". */
    static juce::String syncStatusText (bool makeRoomOn, const juce::String& sourceName, int sourceSlot,
                                        int alignmentStatus, float slackMs);

    const juce::String& getStatusText() const noexcept { return statusText; }
    PillButton& getActiveButton() noexcept { return activeButton; }
    juce::ComboBox& getSourceChooser() noexcept { return sourceChooser; }

private:
    void bindRings();
    juce::RangedAudioParameter* parameter (const juce::String& id) const;
    juce::String currentSyncStatusText() const;

    view::EqView& view;
    RingDial& mainDial;
    DynamicsScope& scope;
    RingDial& dialA;
    RingDial& dialB;
    bool updating = false;
    PillButton activeButton;
    juce::ComboBox sourceChooser;
    juce::String sourceListKey;
    int tickCounter = 0;
    juce::String statusText;
    std::unique_ptr<ButtonAttachment> makeRoomAttachment;
};
} // namespace kelto::ui
