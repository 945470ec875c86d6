/*
 * Drives one page of a panel whose dials and scope are borrowed by reference, so showing the page
 * means rebinding those widgets as well as revealing its own button and source list. User choices
 * go to the view. The list, the scope and the status text are in turn filled from the view by a
 * periodic tick. The list is refilled only when a text key built from the session's tracks and the
 * chosen source differs from the stored one, and clearing that key forces a refill. The texts are
 * painted relative to the widgets' bounds, so the layout has to run before painting.
 */
#include "MakeRoomPage.h"

#include "CardRow.h"
#include "widgets/FontSet.h"
#include "widgets/Palette.h"

namespace kelto::ui
{
namespace
{
// At the panel's 33 ms tick this makes a refresh about every 330 ms.
constexpr int kTicksPerSourceRefresh = 10;
constexpr float kCutShownDb = -0.5f;

const juce::String middleDot = juce::String::charToString ((juce::juce_wchar) 0x00b7);
const juce::String notInSession = "  " + middleDot + "  NOT IN SESSION";
const juce::String inSync = "IN SYNC";

// A combo box reports id 0 when no item is selected, so item ids start at 1. A track's id is its
// slot plus 100: slot 3 becomes 103, and the change handler subtracts 100 again.
enum SourceItem
{
    sidechainItem = 1,
    firstTrackItem = 100
};
} // namespace

MakeRoomPage::MakeRoomPage (view::EqView& eqView, RingDial& sharedMain, DynamicsScope& sharedScope,
                            RingDial& sharedA, RingDial& sharedB)
    : view (eqView), mainDial (sharedMain), scope (sharedScope), dialA (sharedA), dialB (sharedB),
      activeButton ("ACTIVE", true)
{
    activeButton.accentColour = Palette::violet;
    activeButton.setTooltip ("Make Room on / off");
    sourceChooser.setTooltip ("Who to make room for: a track in the session (no routing needed), or whatever is "
                              "on the sidechain input");
    sourceChooser.setColour (juce::ComboBox::textColourId, Palette::text);
    sourceChooser.setColour (juce::ComboBox::arrowColourId, Palette::textDim);
    sourceChooser.setJustificationType (juce::Justification::centredLeft);

    sourceChooser.onChange = [this] {
        if (updating)
            return;
        const auto id = sourceChooser.getSelectedId();
        // Id 0 means that the box shows free text, as for a source that has left the session.
        // Returning here keeps the chosen source as it is.
        if (id == 0)
            return;
        view.setMakeRoomSource (id == sidechainItem ? -1 : id - firstTrackItem);
        // With the key empty, the next refresh rebuilds the list from what the view then reports
        // as its source.
        sourceListKey.clear();
        if (onEditEnd)
            onEditEnd();
    };
}

void MakeRoomPage::rebindButton()
{
    // The old attachment goes before the new one is made, so the button is never bound through two
    // at once. If the lookup finds no parameter, it stays unbound.
    makeRoomAttachment.reset();

    if (auto* makeRoomOn = parameter ("mr_on"))
        makeRoomAttachment = std::make_unique<ButtonAttachment> (*makeRoomOn, activeButton);
}

juce::RangedAudioParameter* MakeRoomPage::parameter (const juce::String& id) const
{
    return view.getParameterTree().getParameter (id);
}

//==============================================================================
void MakeRoomPage::show()
{
    bindRings();
    scope.accentColour = Palette::violet;
    scope.reset();

    for (juce::Component* widget :
         std::initializer_list<juce::Component*> { &mainDial, &scope, &dialA, &dialB, &activeButton, &sourceChooser })
    {
        widget->setAlpha (1.0f);
        widget->setVisible (true);
    }

    // A built key holds at least its two bars, so it never equals the empty string and the refill
    // below is certain.
    sourceListKey.clear();
    updateSourceChooser();
}

void MakeRoomPage::hide()
{
    // The shared dials and scope stay visible here.
    activeButton.setVisible (false);
    sourceChooser.setVisible (false);
}

void MakeRoomPage::bindRings()
{
    const auto violet = Palette::violet;
    const auto violetLight = Palette::lighter (violet);

    mainDial.setRings ({ { "Room", parameter ("mr_depth"), false, 0, violet, true },
                         { "Sense", parameter ("mr_sense"), true, 0, violetLight, true } });
    dialA.setRings ({ { "Low", parameter ("mr_lo"), false, 0, violet, true },
                      { "High", parameter ("mr_hi"), false, 0, violetLight, true } });
    dialB.setRings ({ { "Attack", parameter ("mr_attack"), false, 0, violet, true },
                      { "Release", parameter ("mr_release"), false, 0, violetLight, true } });

    for (auto* dial : { &mainDial, &dialA, &dialB })
    {
        dial->accentColour = violet;
        dial->repaint();
    }
}

void MakeRoomPage::layOut (juce::Rectangle<int> card)
{
    const auto [x0, y0, a, c] = CardRow::Inside (card);
    CardRow row (x0, a);

    const auto mainWidth = juce::jmin (a, c + 74);
    mainDial.legendWidth = 66.0f;
    mainDial.setBounds (x0, y0, mainWidth, c);
    row.skip (mainWidth);
    row.skip (16);

    scope.setBounds (row.place (150), y0 + (c - 110) / 2, 150, 110);
    row.skip (14);

    const auto size = juce::jmin (c, 132);
    row.placeDialPair (dialA, dialB, size + 62, size, y0 + (c - size) / 2);
    row.skip (10);

    const auto column = row.place (190);
    // The button and the chooser are centred as one block 76 high: the chooser starts 50 below the
    // button's top and is 26 high. The gap of 24 between them leaves room for the chooser's
    // caption, painted 14 above it.
    activeButton.setBounds (column, y0 + (c - 76) / 2, 80, 26);
    sourceChooser.setBounds (column, activeButton.getY() + 50, 190, 26);
}

bool MakeRoomPage::tick()
{
    const auto cut = view.makeRoomCutDb();
    // The scope is fed on every tick, before the early return below. The depth is negated to share
    // the sign of the cut, which is negative in dB. A cut of -2 dB passes 6 as the second value,
    // one of -0.4 dB passes -6.
    scope.push (cut, cut < kCutShownDb ? 6.0f : -6.0f, -view.getParam ("mr_depth"));

    if (++tickCounter < kTicksPerSourceRefresh)
        return false;

    tickCounter = 0;
    updateSourceChooser();

    const auto text = currentSyncStatusText();
    // An unchanged text returns false, which spares the panel a repaint.
    if (text == statusText)
        return false;

    statusText = text;
    return true;
}

//==============================================================================
void MakeRoomPage::updateSourceChooser()
{
    const auto tracks = view.otherSessionTracks();
    const auto sourceSlot = view.makeRoomSourceSlot();
    const auto sourceName = view.makeRoomSource();

    // Slot 2 named "Vox" as source, with "Bass" in slot 5, gives "2|Vox|2:Vox;5:Bass;". A renamed
    // track therefore triggers a refill just as one that joins or leaves does.
    auto key = juce::String (sourceSlot) + "|" + sourceName + "|";
    for (const auto& track : tracks)
        key << track.slot << ":" << track.name << ";";

    // Refilling closes nothing but would lose the highlighted item of an open list: only on change.
    if (key == sourceListKey)
        return;

    sourceListKey = key;
    // While this is set the change handler returns at once, so refilling can't be taken for a
    // user's choice. The former value comes back on every way out of the function.
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    sourceChooser.clear (juce::dontSendNotification);
    sourceChooser.addItem ("SIDECHAIN INPUT", sidechainItem);

    if (! tracks.empty())
        sourceChooser.addSeparator();

    for (const auto& track : tracks)
        if (const auto name = track.name.toUpperCase(); name.isNotEmpty())
            sourceChooser.addItem (name, track.slot + firstTrackItem);

    // A negative slot covers two cases. With a name, the chosen track is absent, so its name is
    // shown as text with no item selected. Without one, the source is the sidechain input.
    if (sourceSlot < 0 && sourceName.isNotEmpty())
        sourceChooser.setText (sourceName.toUpperCase() + notInSession, juce::dontSendNotification);
    else
        sourceChooser.setSelectedId (sourceSlot < 0 ? sidechainItem : sourceSlot + firstTrackItem,
                                     juce::dontSendNotification);
}

juce::String MakeRoomPage::syncStatusText (bool makeRoomOn, const juce::String& sourceName, int sourceSlot,
                                           int alignmentStatus, float slackMs)
{
    // The sidechain input has no source name, so it never shows a sync status.
    if (! makeRoomOn || sourceName.isEmpty())
        return {};

    switch (alignmentStatus)
    {
        case 1:
        case 2:
            return inSync;
        case 3:
            // A slack of 2.9 ms still counts as in sync, while 12.6 ms reads "LATE 13 MS".
            return slackMs < 3.0f ? inSync : "LATE " + juce::String (juce::roundToInt (slackMs)) + " MS";
        default:
            // An absent track gets no text here, since the chooser itself already says that it is
            // not in the session.
            return sourceSlot >= 0 ? "WAITING" : "";
    }
}

juce::String MakeRoomPage::currentSyncStatusText() const
{
    return syncStatusText (view.getParam ("mr_on") > 0.5f, view.makeRoomSource(), view.makeRoomSourceSlot(),
                           view.sourceSyncStatus(), view.sourceSlackMs());
}

//==============================================================================
void MakeRoomPage::paintTexts (juce::Graphics& g, juce::Rectangle<int> card) const
{
    g.setColour (Palette::violet.brighter (0.3f));
    g.setFont (labelFont (9.0f));
    g.drawText ("MAKE ROOM", card.getX() + 60, card.getY() + 12, 200, 14, juce::Justification::centredLeft, false);

    g.setColour (Palette::textFaint);
    g.setFont (makeFont (fonts().regular, 11.25f));
    g.drawText ("Cuts this track exactly where and when it masks the chosen one, in step with it, by up to ROOM. "
                "No vocal, no cut.",
                card.getX() + 60, card.getBottom() - 30, 700, 16, juce::Justification::centredLeft, false);

    g.setFont (labelFont (7.5f));
    g.drawText ("DUCKING", scope.getX(), scope.getY() - 14, 80, 12, juce::Justification::centredLeft, false);
    g.drawText ("MAKE ROOM FOR", sourceChooser.getX(), sourceChooser.getY() - 14, 120, 12,
                juce::Justification::centredLeft, false);

    if (statusText.isEmpty())
        return;

    // The comparison works because the status function returns this same constant for the in-sync
    // state; a differently worded text would get the other colour.
    g.setColour (statusText == inSync ? Palette::green.withAlpha (0.85f) : Palette::accentSoft);
    g.drawText (statusText, sourceChooser.getRight() - 90, sourceChooser.getY() - 14, 90, 12,
                juce::Justification::centredRight, false);
}
} // namespace kelto::ui
